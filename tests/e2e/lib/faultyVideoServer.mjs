// A video server that breaks the way real ones do, for the player's recovery:
// it serves one file with byte ranges like nginx, except for ranges that reach
// past `breakAt` (a byte offset) while its fault is on:
// - 'reset': the bytes before `breakAt`, then the connection is reset;
// - 'silent': the head and the bytes before `breakAt`, then nothing, for ever.
// The fault goes off by itself `faultMs` after the first range it broke (the
// server "comes back"), or when the test calls `serveNormally()`.
import http from 'node:http';

function parseRange(header, size) {
  const match = /^bytes=(\d*)-(\d*)$/.exec(String(header ?? '').trim());
  if (!match) return null;
  let start;
  let end;
  if (match[1] === '') {
    start = Math.max(0, size - Number(match[2]));
    end = size - 1;
  } else {
    start = Number(match[1]);
    end = match[2] === '' ? size - 1 : Math.min(Number(match[2]), size - 1);
  }
  return start <= end && start < size ? { start, end } : null;
}

export async function startFaultyVideoServer({ file, name, breakAt, mode, faultMs = Infinity }) {
  let faultUntil = null;  // the end of the fault, once the first range broke
  let normal = false;
  const log = [];  // { range, broken }
  const sockets = new Set();
  const faulty = () => !normal && (faultUntil === null || Date.now() < faultUntil);

  const server = http.createServer((request, response) => {
    if (request.url !== `/${name}`) {
      response.writeHead(404).end('not found');
      return;
    }
    const range = request.headers.range ? parseRange(request.headers.range, file.length) : { start: 0, end: file.length - 1 };
    if (!range) {
      response.writeHead(416, { 'content-range': `bytes */${file.length}` }).end();
      return;
    }
    const { start, end } = range;
    const breaks = end >= breakAt && faulty();
    log.push({ range: request.headers.range ?? '', broken: breaks });
    response.writeHead(request.headers.range ? 206 : 200, {
      'content-type': 'video/mp4',
      'accept-ranges': 'bytes',
      'content-length': end - start + 1,
      ...(request.headers.range ? { 'content-range': `bytes ${start}-${end}/${file.length}` } : {}),
    });
    if (!breaks) {
      response.end(file.subarray(start, end + 1));
      return;
    }
    if (faultUntil === null && Number.isFinite(faultMs)) faultUntil = Date.now() + faultMs;
    const before = start < breakAt ? file.subarray(start, breakAt) : Buffer.alloc(0);
    const after = () => {
      if (mode === 'reset') request.socket.resetAndDestroy();
      // 'silent': the connection stays open and sends nothing more.
    };
    if (before.length) {
      response.write(before, after);
    } else {
      response.flushHeaders();
      setImmediate(after);
    }
  });
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.once('close', () => sockets.delete(socket));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/${name}`,
    log,
    serveNormally: () => { normal = true; },
    stop: () => new Promise((resolve) => {
      for (const socket of sockets) socket.destroy();
      server.close(() => resolve());
    }),
  };
}
