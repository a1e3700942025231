import { useCallback, useEffect, useLayoutEffect, useRef, useState, useSyncExternalStore } from 'react';
import { Link } from 'react-router';
import { commands, errorText, hasShell } from '../shell/index.js';
import { useSession } from '../session.js';
import { buildProxyUrl, buildWorkerUrl, checkVideoUrl, isHlsUrl, parseRateLimit } from '../lib/proxy.js';
import { formatRate } from '../lib/format.js';
import { resumeOffer } from '../lib/lastVideo.js';
import { readStored, writeStored } from '../lib/storage.js';
import { disableWorker, enableWorker, readWorkerPref, workerSupported, writeWorkerPref } from '../lib/worker.js';
import * as playback from '../player/playback.js';
import { PHASE_LABELS } from '../player/phase.js';

const RATE_KEY = 'velloscape.rateLimitKiB';

// Beside the player: what it is doing and, when one applies, the rate limit, so
// a slow start explains itself.
function PlayerStatus({ source, phase }) {
  return (
    <div className="player-status" id="player-status" aria-live="polite">
      <span className={`chip chip-${phase}`} id="player-phase" data-phase={phase}>
        {phase === 'buffering' || phase === 'loading' ? <span className="spinner" aria-hidden="true" /> : null}
        {PHASE_LABELS[phase] ?? phase}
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

// What to paste, before anything plays.
function PlayerEmpty() {
  return (
    <div className="player player-empty" id="player-empty">
      {hasShell() ? (
        <div className="player-empty-inner">
          <p className="player-empty-title">Paste the address of a video above and press Play.</p>
          <p>An MP4 or WebM file, such as https://media.example.net/film.mp4,</p>
          <p>or an HLS playlist, such as https://media.example.net/show/index.m3u8.</p>
        </div>
      ) : (
        <span>Playback needs the Velloscape app.</span>
      )}
    </div>
  );
}

export default function PlayScreen() {
  const { session, pendingLink, consumeLink } = useSession();
  const player = useSyncExternalStore(playback.subscribe, playback.snapshot);
  const { draftUrl: videoUrl, subtitleUrl, subtitleStyle: sub, source, failure } = player;
  const [rate, setRate] = useState(() => readStored(RATE_KEY));
  const [useWorker, setUseWorker] = useState(readWorkerPref);
  const [workerNote, setWorkerNote] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const handledLink = useRef(0);
  const slot = useRef(null);

  // The player lives on when the screen goes; here it is only shown. A layout
  // effect: its clean-up runs before React takes the screen out of the
  // document, so the video moves to its parking place without ever being
  // detached (a detached video is paused).
  useLayoutEffect(() => playback.attachPlayer(slot.current), []);

  // The remembered video, read again whenever playback starts or stops.
  const [remembered, setRemembered] = useState(playback.lastVideo);
  useEffect(() => setRemembered(playback.lastVideo()), [source, failure]);
  const offer = source ? null : resumeOffer(remembered, videoUrl);

  const play = useCallback(
    async (urlText, { startAt = 0 } = {}) => {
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
      writeStored(RATE_KEY, rate);
      setBusy(true);
      try {
        let mapUrl;
        if (useWorker) {
          await enableWorker();
          mapUrl = (u) => buildWorkerUrl(location.origin, u);
        } else {
          if (!session) return setError('Sign in on the Connect screen first: the proxy serves only signed-in sessions.');
          const port = await commands.getProxyPort();
          mapUrl = (u) => buildProxyUrl(port, u, session.token, limit.limitBps);
        }
        const hls = isHlsUrl(checked.url);
        playback.startPlayback(
          {
            url: checked.url,
            playUrl: hls ? null : mapUrl(checked.url),
            hlsUrl: hls ? checked.url : null,
            mapUrl,
            subtitleUrl: sub ? mapUrl(sub) : '',
            limitBps: useWorker ? 0 : limit.limitBps,
            viaWorker: useWorker,
          },
          { startAt },
        );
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
    playback.setDraftUrl(pendingLink.url);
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

  let stage = null;
  if (failure) {
    stage = <PlayerFailure failure={failure} onRetry={() => play(player.lastUrl || videoUrl)} />;
  } else if (source) {
    stage = <PlayerStatus source={source} phase={player.stalled ? 'stalled' : player.phase} />;
  } else {
    stage = <PlayerEmpty />;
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
          <input id="video-url" type="text" inputMode="url" className="grow" placeholder="https://media.example.net/film.mp4 or …/index.m3u8" value={videoUrl} onChange={(e) => playback.setDraftUrl(e.target.value)} aria-describedby="video-url-help" />
          <button type="submit" id="play-button" className="btn btn-primary" disabled={busy}>
            {busy ? 'Starting…' : 'Play'}
          </button>
          {offer && (
            <button type="button" id="resume-button" className="btn btn-secondary" disabled={busy} onClick={() => play(remembered.url, { startAt: offer.position })}>
              {offer.label}
            </button>
          )}
        </div>
        <p id="video-url-help" className="muted small">
          An MP4 or WebM file, or an HLS playlist (.m3u8), on an http or https address. Space plays and pauses, F goes full screen.
        </p>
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
      <div className="player-slot" ref={slot} />
      <section className="card" aria-label="Playback options">
        <details className="options" open>
          <summary>Options</summary>
          <div className="options-grid">
            <div className="stack">
              <label htmlFor="subtitle-url">Subtitle URL (WebVTT or SRT, optional)</label>
              <input id="subtitle-url" type="text" inputMode="url" value={subtitleUrl} onChange={(e) => playback.setSubtitleUrl(e.target.value)} />
            </div>
            <div className="stack">
              <label htmlFor="rate-limit">Rate limit in KiB/s (empty for none)</label>
              <input id="rate-limit" type="text" inputMode="decimal" value={rate} onChange={(e) => setRate(e.target.value)} disabled={useWorker} aria-describedby="rate-help" />
              <span id="rate-help" className="muted small">Applies to the native proxy only, from the next Play.</span>
            </div>
            <div className="stack">
              <label htmlFor="sub-size">Subtitle size</label>
              <select id="sub-size" value={sub.size} onChange={(e) => playback.setSubtitleStyle({ size: e.target.value })}>
                <option value="1rem">Small</option>
                <option value="1.2rem">Medium</option>
                <option value="1.6rem">Large</option>
                <option value="2.2rem">Huge</option>
              </select>
            </div>
            <div className="stack">
              <label htmlFor="sub-color">Subtitle colour</label>
              <input id="sub-color" type="color" value={sub.color} onChange={(e) => playback.setSubtitleStyle({ color: e.target.value })} />
            </div>
            <div className="stack">
              <label htmlFor="sub-bg">Subtitle background</label>
              <select id="sub-bg" value={sub.bg} onChange={(e) => playback.setSubtitleStyle({ bg: e.target.value })}>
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
