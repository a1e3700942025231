import { useSyncExternalStore } from 'react';
import { Link } from 'react-router';
import { chartPoints, formatBytes, formatPercent, formatRate, niceRateCeiling } from '../lib/format.js';
import { HISTORY, POLL_MS, statusSampler } from '../lib/statusStore.js';
import { formatClock } from '../lib/lastVideo.js';
import { PHASE_LABELS } from '../player/phase.js';
import * as playback from '../player/playback.js';

const CHART_W = 600;
const CHART_H = 140;
const SPAN_S = ((HISTORY - 1) * POLL_MS) / 1000;

// The stream being watched: the player goes on while this screen is shown.
function NowPlaying() {
  const { source, phase, position, duration, stalled } = useSyncExternalStore(playback.subscribe, playback.snapshot);
  return (
    <section className="card" aria-labelledby="now-playing-title" id="now-playing">
      <h2 id="now-playing-title" className="stat-label">Watching</h2>
      {source ? (
        <div className="now-playing">
          <span className={`chip chip-${stalled ? 'stalled' : phase}`} id="now-playing-phase" data-phase={stalled ? 'stalled' : phase}>
            {PHASE_LABELS[stalled ? 'stalled' : phase] ?? phase}
          </span>
          <span id="now-playing-position" data-position={position}>
            {formatClock(position)}{Number.isFinite(duration) ? ` / ${formatClock(duration)}` : ''}
          </span>
          <span className="now-playing-url" id="now-playing-url">{source.url}</span>
          {source.limitBps > 0 && <span className="chip chip-limit">Rate limit {formatRate(source.limitBps)}</span>}
          <Link className="btn btn-secondary btn-small" id="now-playing-open" to="/play">Back to the player</Link>
        </div>
      ) : (
        <p className="muted" id="now-playing-none">Nothing is playing.</p>
      )}
    </section>
  );
}

export default function StatusScreen() {
  const sampler = statusSampler();
  const { cpu, bytes, rates, errors } = useSyncExternalStore(sampler.subscribe, sampler.snapshot);

  const current = rates.length ? rates[rates.length - 1] : 0;
  const peak = rates.length ? Math.max(...rates) : 0;
  const top = niceRateCeiling(peak);
  const points = chartPoints(rates, CHART_W, CHART_H, HISTORY, top);

  return (
    <div className="screen">
      <h1 className="screen-title" tabIndex={-1}>Status</h1>
      <NowPlaying />
      <div className="grid-3">
        <section className="card stat" aria-labelledby="cpu-label">
          <h2 id="cpu-label" className="stat-label">CPU load</h2>
          <p className="stat-value" id="status-cpu">{cpu === undefined ? '…' : formatPercent(cpu)}</p>
          {errors.cpu && <p className="error-text" role="alert">{errors.cpu}</p>}
        </section>
        <section className="card stat" aria-labelledby="bytes-label">
          <h2 id="bytes-label" className="stat-label">Proxied in total</h2>
          <p className="stat-value" id="status-bytes" data-bytes={bytes ?? ''}>{bytes === undefined ? '…' : formatBytes(bytes)}</p>
          {errors.bytes && <p className="error-text" role="alert">{errors.bytes}</p>}
        </section>
        <section className="card stat" aria-labelledby="rate-label">
          <h2 id="rate-label" className="stat-label">Throughput</h2>
          <p className="stat-value" id="status-rate">{formatRate(current)}</p>
          <p className="muted small">Peak {formatRate(peak)}</p>
        </section>
      </div>
      <section className="card" aria-labelledby="chart-title">
        <h2 id="chart-title">Proxy throughput, last two minutes</h2>
        <div className="chart-frame">
          <div className="chart-y" id="chart-rate-labels" aria-hidden="true">
            <span>{formatRate(top)}</span>
            <span>{formatRate(top / 2)}</span>
            <span>0 B/s</span>
          </div>
          <svg id="throughput-chart" className="chart" viewBox={`0 0 ${CHART_W} ${CHART_H}`} preserveAspectRatio="none" role="img" aria-label={`Throughput over the last two minutes, now ${formatRate(current)}, scale up to ${formatRate(top)}`} data-samples={rates.length}>
            <defs>
              <linearGradient id="chart-fill" x1="0" y1="0" x2="0" y2="1">
                <stop offset="0%" stopColor="#863bff" stopOpacity="0.45" />
                <stop offset="100%" stopColor="#863bff" stopOpacity="0" />
              </linearGradient>
            </defs>
            {[0.25, 0.5, 0.75].map((f) => (
              <line key={f} x1="0" x2={CHART_W} y1={CHART_H * f} y2={CHART_H * f} className="chart-grid" />
            ))}
            {points && (
              <>
                <polygon points={`${points.split(' ')[0].split(',')[0]},${CHART_H} ${points} ${CHART_W},${CHART_H}`} fill="url(#chart-fill)" />
                <polyline points={points} className="chart-line" />
              </>
            )}
            {!points && (
              <text x={CHART_W / 2} y={CHART_H / 2} textAnchor="middle" className="chart-empty">Collecting samples…</text>
            )}
          </svg>
          <div className="chart-x" id="chart-time-labels" aria-hidden="true">
            <span>{Math.round(SPAN_S / 60)} min ago</span>
            <span>{Math.round(SPAN_S / 120)} min ago</span>
            <span>now</span>
          </div>
        </div>
        <p className="muted small">Sampled every {POLL_MS / 1000} seconds from the proxy's byte counter, also while other screens are shown.</p>
      </section>
    </div>
  );
}
