import { useEffect, useRef, useState } from 'react';
import { commands, errorText } from '../shell/index.js';
import { chartPoints, formatBytes, formatPercent, formatRate, throughput } from '../lib/format.js';

const POLL_MS = 2000;
const HISTORY = 60; // two minutes at one sample every 2 s
const CHART_W = 600;
const CHART_H = 140;

export default function StatusScreen() {
  const [cpu, setCpu] = useState(undefined);
  const [bytes, setBytes] = useState(undefined);
  const [rates, setRates] = useState([]);
  const [errors, setErrors] = useState({});
  const last = useRef(null);

  useEffect(() => {
    let stopped = false;
    let polling = false;
    const poll = async () => {
      // A slow answer must not pile up calls behind it.
      if (polling) return;
      polling = true;
      const [cpuResult, bytesResult] = await Promise.allSettled([commands.getSystemStats(), commands.getProxyStats()]);
      if (stopped) return;
      polling = false;
      const next = {};
      if (cpuResult.status === 'fulfilled') setCpu(cpuResult.value);
      else next.cpu = errorText(cpuResult.reason);
      if (bytesResult.status === 'fulfilled') {
        const sample = { at: performance.now(), bytes: Number(bytesResult.value) };
        setBytes(sample.bytes);
        if (last.current) {
          const r = throughput(last.current, sample);
          setRates((prev) => [...prev, r].slice(-HISTORY));
        }
        last.current = sample;
      } else next.bytes = errorText(bytesResult.reason);
      setErrors(next);
    };
    poll();
    const timer = setInterval(poll, POLL_MS);
    return () => {
      stopped = true;
      clearInterval(timer);
    };
  }, []);

  const current = rates.length ? rates[rates.length - 1] : 0;
  const peak = rates.length ? Math.max(...rates) : 0;
  const points = chartPoints(rates, CHART_W, CHART_H, HISTORY);

  return (
    <div className="screen">
      <h1 className="screen-title" tabIndex={-1}>Status</h1>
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
        <svg id="throughput-chart" className="chart" viewBox={`0 0 ${CHART_W} ${CHART_H}`} preserveAspectRatio="none" role="img" aria-label={`Throughput chart, now ${formatRate(current)}`} data-samples={rates.length}>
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
        <p className="muted small">Sampled every 2 seconds from the proxy's byte counter.</p>
      </section>
    </div>
  );
}
