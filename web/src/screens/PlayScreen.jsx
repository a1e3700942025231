import { useCallback, useEffect, useRef, useState } from 'react';
import { Link } from 'react-router';
import { commands, errorText, hasShell } from '../shell/index.js';
import { useSession } from '../session.js';
import { buildProxyUrl, buildWorkerUrl, checkVideoUrl, isHlsUrl, parseRateLimit } from '../lib/proxy.js';
import { describeProbe, probeAddress } from '../lib/playbackFailure.js';
import { formatRate } from '../lib/format.js';
import { readStored, writeStored } from '../lib/storage.js';
import { disableWorker, enableWorker, readWorkerPref, workerSupported, writeWorkerPref } from '../lib/worker.js';
import Player from '../player/Player.jsx';

const RATE_KEY = 'velloscape.rateLimitKiB';

const PHASES = {
  loading: 'Loading…',
  buffering: 'Buffering…',
  playing: 'Playing',
  paused: 'Paused',
  ended: 'Ended',
  failed: 'Failed',
};

// Beside the player: what it is doing and, when one applies, the rate limit, so
// a slow start explains itself.
function PlayerStatus({ source, phase }) {
  return (
    <div className="player-status" id="player-status" aria-live="polite">
      <span className={`chip chip-${phase}`} id="player-phase" data-phase={phase}>
        {phase === 'buffering' || phase === 'loading' ? <span className="spinner" aria-hidden="true" /> : null}
        {PHASES[phase] ?? phase}
      </span>
      {source.limitBps > 0 && (
        <span className="chip chip-limit" id="player-rate-limit" data-bps={source.limitBps} title="Set under Options; empty means no limit">
          Rate limit {formatRate(source.limitBps)}
        </span>
      )}
      {source.viaWorker && <span className="chip">Through the service worker</span>}
    </div>
  );
}

function PlayerFailure({ failure, onRetry }) {
  return (
    <div className="player player-failed" id="player-failure" role="alert">
      <div className="player-failed-inner">
        {failure.probing ? (
          <p>The video stopped. Asking the proxy why…</p>
        ) : (
          <>
            <p id="player-failure-text">{failure.text}</p>
            <div className="row">
              {failure.signIn && (
                <Link className="btn btn-primary" id="player-sign-in" to="/">Sign in on the Connect screen</Link>
              )}
              <button type="button" className="btn btn-secondary" id="player-retry" onClick={onRetry}>Try again</button>
            </div>
          </>
        )}
      </div>
    </div>
  );
}

export default function PlayScreen() {
  const { session, pendingLink, consumeLink } = useSession();
  const [videoUrl, setVideoUrl] = useState(() => pendingLink?.url ?? '');
  const [subtitleUrl, setSubtitleUrl] = useState('');
  const [rate, setRate] = useState(() => readStored(RATE_KEY));
  const [useWorker, setUseWorker] = useState(readWorkerPref);
  const [workerNote, setWorkerNote] = useState('');
  const [source, setSource] = useState(null);
  const [phase, setPhase] = useState('loading');
  const [failure, setFailure] = useState(null);
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const [sub, setSub] = useState({ size: '1.2rem', color: '#ffffff', bg: '#000000cc' });
  const handledLink = useRef(0);
  const lastUrl = useRef('');

  // The source being played; a failure reported for any other is old news.
  const playing = useRef(0);

  const onFailure = useCallback(async ({ mediaError, url, seq }) => {
    if (seq !== playing.current) return;
    // The player is put away at once: it must not load its address again.
    setSource(null);
    setFailure({ probing: true });
    const probe = url ? await probeAddress(url) : null;
    if (seq !== playing.current) return;
    setFailure(probe ? describeProbe(probe, mediaError) : { text: `The video could not be played: ${mediaError}.` });
  }, []);

  const play = useCallback(
    async (urlText) => {
      setError('');
      setFailure(null);
      setSource(null);
      playing.current += 1;  // whatever the old player still reports is old news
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
      writeStored(RATE_KEY, rate);
      setBusy(true);
      try {
        let mapUrl;
        if (useWorker) {
          await enableWorker();
          mapUrl = (u) => buildWorkerUrl(location.origin, u);
        } else {
          if (!session) {
            setFailure(null);
            setSource(null);
            return setError('Sign in on the Connect screen first: the proxy serves only signed-in sessions.');
          }
          const port = await commands.getProxyPort();
          mapUrl = (u) => buildProxyUrl(port, u, session.token, limit.limitBps);
        }
        const hls = isHlsUrl(checked.url);
        const seq = playing.current + 1;
        playing.current = seq;
        lastUrl.current = checked.url;
        setFailure(null);
        setPhase('loading');
        setSource({
          playUrl: hls ? null : mapUrl(checked.url),
          hlsUrl: hls ? checked.url : null,
          mapUrl,
          subtitleUrl: sub ? mapUrl(sub) : '',
          limitBps: useWorker ? 0 : limit.limitBps,
          viaWorker: useWorker,
          seq,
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

  let stage;
  if (failure) {
    stage = <PlayerFailure failure={failure} onRetry={() => play(lastUrl.current || videoUrl)} />;
  } else if (source) {
    stage = (
      <>
        <PlayerStatus source={source} phase={phase} />
        <Player key={source.seq} source={source} subtitleStyle={subtitleStyle} onPhase={setPhase} onFailure={onFailure} />
      </>
    );
  } else {
    stage = (
      <div className="player player-empty" aria-hidden="true">
        <span>{hasShell() ? 'Enter a video URL and press Play.' : 'Playback needs the Velloscape app.'}</span>
      </div>
    );
  }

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
      {stage}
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
              <span id="rate-help" className="muted small">Applies to the native proxy only, from the next Play.</span>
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
