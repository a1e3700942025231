// Pure formatting helpers shared by the screens (unit-tested under node).

const UNITS = ['B', 'KiB', 'MiB', 'GiB', 'TiB', 'PiB'];

export function formatBytes(value) {
  const n = Number(value);
  if (!Number.isFinite(n) || n < 0) return '—';
  let unit = 0;
  let v = n;
  while (v >= 1024 && unit < UNITS.length - 1) {
    v /= 1024;
    unit += 1;
  }
  if (unit === 0) return `${Math.round(v)} B`;
  return `${v.toFixed(v < 10 ? 2 : v < 100 ? 1 : 0)} ${UNITS[unit]}`;
}

export function formatRate(bytesPerSecond) {
  const text = formatBytes(bytesPerSecond);
  return text === '—' ? text : `${text}/s`;
}

// The CPU command answers null when the mean is not finite; show that as unknown.
export function formatPercent(value) {
  if (value === null || value === undefined) return '—';
  const n = Number(value);
  if (!Number.isFinite(n)) return '—';
  const clamped = Math.min(100, Math.max(0, n));
  return `${clamped.toFixed(1)} %`;
}

// Throughput between two byte-total samples, in bytes per second; a counter that went
// backwards (never expected) or a zero interval gives 0 rather than a negative spike.
export function throughput(previous, current) {
  if (!previous || !current) return 0;
  const seconds = (current.at - previous.at) / 1000;
  const bytes = current.bytes - previous.bytes;
  if (!(seconds > 0) || !(bytes > 0)) return 0;
  return bytes / seconds;
}

// The top of a rate chart's scale: the smallest 1, 2 or 5 times a power of ten of
// B/s, KiB/s, MiB/s or GiB/s that is at least `peak` (1 KiB/s for an idle chart),
// so its labels read as round numbers.
export function niceRateCeiling(peak) {
  const value = Number(peak);
  if (!(value > 1024)) return 1024;
  for (let unit = 1024; ; unit *= 1024) {
    for (const step of [1, 2, 5, 10, 20, 50, 100, 200, 500]) {
      if (step * unit >= value) return step * unit;
    }
    if (unit >= 1024 ** 4) return value;
  }
}

// SVG polyline points for a small live chart, newest value at the right edge,
// scaled so that `top` (the largest value when not given) is the chart's top.
export function chartPoints(values, width, height, capacity = values.length, top = undefined) {
  if (!values.length) return '';
  // A lone sample still shows as a short flat line rather than an invisible point.
  if (values.length === 1) values = [values[0], values[0]];
  const max = top > 0 ? top : Math.max(...values, 1);
  const step = capacity > 1 ? width / (capacity - 1) : 0;
  const offset = Math.max(0, capacity - values.length);
  return values
    .map((v, i) => {
      const x = (offset + i) * step;
      const y = height - (Math.min(Math.max(0, v), max) / max) * height;
      return `${x.toFixed(1)},${y.toFixed(1)}`;
    })
    .join(' ');
}
