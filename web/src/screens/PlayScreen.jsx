import { useCallback, useEffect, useRef, useState } from 'react';
import { Link } from 'react-router';
import Artplayer from 'artplayer';
import Hls from 'hls.js';
import { commands, errorText, hasShell } from '../shell/index.js';
import { useSession } from '../session.js';
import { buildProxyUrl, buildWorkerUrl, checkVideoUrl, isHlsUrl, parseRateLimit } from '../lib/proxy.js';
import { disableWorker, enableWorker, readWorkerPref, workerSupported, writeWorkerPref } from '../lib/worker.js';

const RATE_KEY = 'velloscape.rateLimitKiB';

const MEDIA_ERRORS = {
  1: 'playback was aborted',
  2: 'a network error stopped the download',
  3: 'the video could not be decoded',
  4: 'the video format or its address is not supported',
};

function stored(key, fallback = '') {
  try {
    return localStorage.getItem(key) ?? fallback;
  } catch {
    return fallback;
  }
}

function store(key, value) {
  try {
    localStorage.setItem(key, value);
  } catch {
    /* not remembered, nothing else lost */
  }
}

// Every playlist, key and segment request goes through the proxy, while hls.js keeps
// seeing the upstream addresses, so relative paths in a playlist resolve upstream.
function proxiedLoader(mapUrl) {
  const Base = Hls.DefaultConfig.loader;
  return class ProxiedLoader extends Base {
    load(context, config, callbacks) {
      const upstream = context.url;
      context.url = mapUrl(upstream);
      super.load(context, config, {
        ...callbacks,
        onSuccess: (response, stats, ctx, details) => {
          context.url = upstream;
          response.url = upstream;
          callbacks.onSuccess(response, stats, ctx, details);
        },
      });
    }
  };
}

function Player({ source, subtitleStyle, onError, onReady }) {
  const box = useRef(null);
  useEffect(() => {
    if (!source || !box.current) return undefined;
    const { playUrl, hlsUrl, mapUrl, subtitleUrl } = source;
    let hls = null;
    const options = {
      container: box.current,
      url: hlsUrl ?? playUrl,
      type: hlsUrl ? 'm3u8' : '',
      autoplay: true,
      autoSize: false,
      setting: true,
      playbackRate: true,
      aspectRatio: true,
      fullscreen: true,
      pip: true,
      hotkey: true,
      mutex: true,
      theme: '#863bff',
      customType: {
        m3u8(video, url) {
          if (Hls.isSupported()) {
            hls = new Hls({ loader: proxiedLoader(mapUrl) });
            hls.on(Hls.Events.ERROR, (_e, data) => {
              if (data.fatal) onError(`HLS playback failed: ${data.type}: ${data.details}${data.response?.code ? ` (HTTP ${data.response.code})` : ''}`);
            });
            hls.loadSource(url);
            hls.attachMedia(video);
          } else if (video.canPlayType('application/vnd.apple.mpegurl')) {
            video.src = mapUrl(url);
          } else {
            onError('HLS playback is not supported in this web view.');
          }
        },
      },
    };
    if (subtitleUrl) {
      options.subtitle = { url: subtitleUrl, type: /\.srt(\?|$)/i.test(subtitleUrl) ? 'srt' : 'vtt', encoding: 'utf-8' };
    }
    let art;
    try {
      art = new Artplayer(options);
    } catch (err) {
      onError(`The player could not start: ${errorText(err)}`);
      return undefined;
    }
    art.video.id = 'player-video';
    art.on('ready', () => onReady?.());
    art.on('video:error', () => {
      const err = art.video.error;
      if (!err) return;
      onError(`The video could not be played: ${MEDIA_ERRORS[err.code] ?? `error ${err.code}`}${err.message ? ` (${err.message})` : ''}`);
    });
    art.on('error', (error) => {
      if (error?.message) onError(`Player error: ${error.message}`);
    });
    window.__velloscapePlayer = art;
    return () => {
      if (hls) hls.destroy();
      if (window.__velloscapePlayer === art) delete window.__velloscapePlayer;
      art.destroy(false);
    };
  }, [source, onError, onReady]);

  return <div className="player" id="player" ref={box} style={subtitleStyle} aria-label="Video player" role="region" />;
}

export default function PlayScreen() {
  const { session, pendingLink, consumeLink } = useSession();
  const [videoUrl, setVideoUrl] = useState(() => pendingLink?.url ?? '');
  const [subtitleUrl, setSubtitleUrl] = useState('');
  const [rate, setRate] = useState(() => stored(RATE_KEY));
  const [useWorker, setUseWorker] = useState(readWorkerPref);
  const [workerNote, setWorkerNote] = useState('');
  const [source, setSource] = useState(null);
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const [sub, setSub] = useState({ size: '1.2rem', color: '#ffffff', bg: '#000000cc' });
  const handledLink = useRef(0);

  const onPlayerError = useCallback((text) => setError(text), []);

  const play = useCallback(
    async (urlText) => {
      setError('');
      const checked = checkVideoUrl(urlText);
      if (checked.error) return setError(checked.error);
      const limit = parseRateLimit(rate);
      if (limit.error) return setError(limit.error);
      let sub = '';
      if (subtitleUrl.trim()) {
        const s = checkVideoUrl(subtitleUrl);
        if (s.error) return setError(`Subtitles: ${s.error}`);
        sub = s.url;
      }
      store(RATE_KEY, rate);
      setBusy(true);
      try {
        let mapUrl;
        if (useWorker) {
          await enableWorker();
          mapUrl = (u) => buildWorkerUrl(location.origin, u);
        } else {
          if (!session) throw new Error('Sign in on the Connect screen first: the proxy only serves signed-in sessions.');
          const port = await commands.getProxyPort();
          mapUrl = (u) => buildProxyUrl(port, u, session.token, limit.limitBps);
        }
        const hls = isHlsUrl(checked.url);
        setSource({
          playUrl: hls ? null : mapUrl(checked.url),
          hlsUrl: hls ? checked.url : null,
          mapUrl,
          subtitleUrl: sub ? mapUrl(sub) : '',
          seq: Date.now(),
        });
      } catch (err) {
        setError(errorText(err));
      } finally {
        setBusy(false);
      }
    },
    [rate, subtitleUrl, useWorker, session],
  );

  // A link that started the app (or arrived later) opens here and plays at once; through
  // the proxy it waits for a session, so it stays pending until the user has signed in.
  useEffect(() => {
    if (!pendingLink || pendingLink.seq === handledLink.current) return;
    setVideoUrl(pendingLink.url);
    if (!session && !useWorker) {
      setError('Sign in on the Connect screen first; the link will play afterwards.');
      return;
    }
    handledLink.current = pendingLink.seq;
    consumeLink(pendingLink.seq);
    play(pendingLink.url);
  }, [pendingLink, play, session, useWorker, consumeLink]);

  const toggleWorker = async (on) => {
    setWorkerNote('');
    setError('');
    setUseWorker(on);
    writeWorkerPref(on);
    try {
      if (on) {
        await enableWorker();
        setWorkerNote('Streaming through the service worker straight from the video server.');
      } else if (await disableWorker()) {
        setWorkerNote('The service worker still handles this page until it reloads (you will have to sign in again).');
      }
    } catch (err) {
      setError(`Service worker: ${errorText(err)}`);
    }
  };

  const subtitleStyle = {
    '--sub-size': sub.size,
    '--sub-color': sub.color,
    '--sub-bg': sub.bg,
    '--sub-font': "'Outfit', sans-serif",
  };

  return (
    <div className="screen">
      <h1 className="screen-title" tabIndex={-1}>Play</h1>
      {!session && !useWorker && (
        <p className="banner banner-info" role="status">
          Playback through the proxy needs a session. <Link to="/">Sign in or try the demo</Link> first.
        </p>
      )}
      <form
        className="card stack"
        onSubmit={(e) => {
          e.preventDefault();
          play(videoUrl);
        }}
      >
        <label htmlFor="video-url">Video URL</label>
        <div className="row">
          <input id="video-url" type="text" inputMode="url" className="grow" placeholder="https://media.example.net/film.mp4 or .m3u8" value={videoUrl} onChange={(e) => setVideoUrl(e.target.value)} />
          <button type="submit" id="play-button" className="btn btn-primary" disabled={busy}>
            {busy ? 'Starting…' : 'Play'}
          </button>
        </div>
      </form>
      {workerNote && (
        <p className="banner banner-info" role="status" id="worker-note">
          {workerNote}{' '}
          {workerNote.includes('reloads') && (
            <button type="button" className="btn btn-ghost btn-small" onClick={() => location.reload()}>Reload now</button>
          )}
        </p>
      )}
      {error && <p className="error-text" role="alert" id="play-error">{error}</p>}
      {source ? (
        <Player key={source.seq} source={source} subtitleStyle={subtitleStyle} onError={onPlayerError} />
      ) : (
        <div className="player player-empty" aria-hidden="true">
          <span>{hasShell() ? 'Enter a video URL and press Play.' : 'Playback needs the Velloscape app.'}</span>
        </div>
      )}
      <section className="card" aria-label="Playback options">
        <details className="options" open>
          <summary>Options</summary>
          <div className="options-grid">
            <div className="stack">
              <label htmlFor="subtitle-url">Subtitle URL (WebVTT or SRT, optional)</label>
              <input id="subtitle-url" type="text" inputMode="url" value={subtitleUrl} onChange={(e) => setSubtitleUrl(e.target.value)} />
            </div>
            <div className="stack">
              <label htmlFor="rate-limit">Rate limit in KiB/s (empty for none)</label>
              <input id="rate-limit" type="text" inputMode="decimal" value={rate} onChange={(e) => setRate(e.target.value)} disabled={useWorker} aria-describedby="rate-help" />
              <span id="rate-help" className="muted small">Applies to the native proxy only.</span>
            </div>
            <div className="stack">
              <label htmlFor="sub-size">Subtitle size</label>
              <select id="sub-size" value={sub.size} onChange={(e) => setSub({ ...sub, size: e.target.value })}>
                <option value="1rem">Small</option>
                <option value="1.2rem">Medium</option>
                <option value="1.6rem">Large</option>
                <option value="2.2rem">Huge</option>
              </select>
            </div>
            <div className="stack">
              <label htmlFor="sub-color">Subtitle colour</label>
              <input id="sub-color" type="color" value={sub.color} onChange={(e) => setSub({ ...sub, color: e.target.value })} />
            </div>
            <div className="stack">
              <label htmlFor="sub-bg">Subtitle background</label>
              <select id="sub-bg" value={sub.bg} onChange={(e) => setSub({ ...sub, bg: e.target.value })}>
                <option value="#000000cc">Dark</option>
                <option value="#00000066">Light shade</option>
                <option value="transparent">None</option>
              </select>
            </div>
            <div className="stack">
              <label className="check" htmlFor="use-service-worker">
                <input id="use-service-worker" type="checkbox" checked={useWorker} disabled={!workerSupported()} onChange={(e) => toggleWorker(e.target.checked)} />
                Stream through the service worker
              </label>
              <span className="muted small">Fetches the video straight from its server in parallel chunks; the server must allow cross-origin reads.</span>
            </div>
          </div>
        </details>
      </section>
    </div>
  );
}
