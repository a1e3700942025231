// Real parts for the service-worker tests: a static server for dist/ on a loopback port,
// a private nginx upstream, and Debian's Chromium driven through playwright-core.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

export const DIST = path.resolve(import.meta.dirname, '../../dist');

export function tempFolder(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.on('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

async function waitForPort(port, ms = 10000) {
  const until = Date.now() + ms;
  for (;;) {
    const ok = await new Promise((resolve) => {
      const s = net.connect(port, '127.0.0.1', () => {
        s.destroy();
        resolve(true);
      });
      s.on('error', () => resolve(false));
    });
    if (ok) return;
    if (Date.now() > until) throw new Error(`nothing listens on 127.0.0.1:${port}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml', '.jpg': 'image/jpeg' };

// Serves dist/ plus a bare harness page; anything else (a passed-through proxy request)
// gets a recognisable 404 so the tests can tell it came from here.
export async function startStaticServer() {
  const server = http.createServer((req, res) => {
    const { pathname } = new URL(req.url, 'http://x');
    if (pathname === '/harness.html') {
      res.writeHead(200, { 'content-type': 'text/html' });
      res.end('<!doctype html><title>sw harness</title>');
      return;
    }
    let file = path.join(DIST, path.normalize(pathname).replace(/^(\.\.[/\\])+/, ''));
    // Like the app's own origin: routes of the page (no extension) get the index page.
    const isFile = (f) => f.startsWith(DIST) && fs.existsSync(f) && fs.statSync(f).isFile();
    if (!isFile(file) && !path.extname(pathname) && pathname !== '/_videoproxy') file = path.join(DIST, 'index.html');
    if (isFile(file)) {
      res.writeHead(200, { 'content-type': TYPES[path.extname(file)] ?? 'application/octet-stream' });
      fs.createReadStream(file).pipe(res);
      return;
    }
    res.writeHead(404, { 'content-type': 'text/plain', 'x-answered-by': 'page-origin' });
    res.end('not here');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { origin: `http://127.0.0.1:${server.address().port}`, close: () => new Promise((r) => server.close(r)) };
}

// nginx with permissive cross-origin headers and no caching (so every chunk is one request), a slow location (so chunk fetches overlap)
// and a location that answers the one-byte probe but refuses every chunk with 403.
export async function startNginx(root) {
  const dir = tempFolder('velloscape-sw-nginx-');
  const port = await freePort();
  const tlsPort = await freePort();
  // HTTP/2 (over TLS, as browsers require) lifts the browser's six-connections-per-host
  // cap, so only the worker's own limit bounds how many chunk fetches overlap.
  const cert = path.join(dir, 'cert.pem');
  const key = path.join(dir, 'key.pem');
  execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1', '-subj', '/CN=127.0.0.1',
    '-addext', 'subjectAltName=IP:127.0.0.1', '-keyout', key, '-out', cert], { stdio: 'ignore' });
  const cors = `
      add_header Access-Control-Allow-Origin * always;
      add_header Access-Control-Allow-Headers Range always;
      add_header Access-Control-Expose-Headers "Content-Range, Content-Length" always;
      add_header Cache-Control no-store always;
      if ($request_method = OPTIONS) { return 204; }`;
  const conf = `
daemon off;
master_process off;
worker_processes 1;
pid ${dir}/nginx.pid;
error_log ${dir}/error.log info;
events { worker_connections 256; }
http {
  log_format timed '$msec $request_time $status "$http_range" $request_uri';
  access_log ${dir}/access.log timed;
  client_body_temp_path ${dir}/body;
  proxy_temp_path ${dir}/proxy;
  fastcgi_temp_path ${dir}/fastcgi;
  uwsgi_temp_path ${dir}/uwsgi;
  scgi_temp_path ${dir}/scgi;
  default_type application/octet-stream;
  server {
    listen 127.0.0.1:${port};
    listen 127.0.0.1:${tlsPort} ssl http2;
    ssl_certificate ${cert};
    ssl_certificate_key ${key};
    root ${root};
    location = /_videoproxy { alias ${root}/clip.mp4; ${cors} }
    location /slow/ { alias ${root}/; limit_rate 1m; ${cors} }
    location /no-chunks/ {
      alias ${root}/;
      ${cors}
      if ($http_range != "bytes=0-0") { return 403; }
    }
    location / { ${cors} }
  }
}
`;
  fs.writeFileSync(path.join(dir, 'nginx.conf'), conf);
  const child = spawn('nginx', ['-p', dir, '-c', path.join(dir, 'nginx.conf')], { stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (d) => (stderr += d));
  try {
    await waitForPort(port);
    await waitForPort(tlsPort);
  } catch (err) {
    child.kill('SIGTERM');
    throw new Error(`nginx did not start: ${stderr}`);
  }
  const accessLog = path.join(dir, 'access.log');
  return {
    url: (p) => `http://127.0.0.1:${port}${p}`,
    tlsUrl: (p) => `https://127.0.0.1:${tlsPort}${p}`,
    // One entry per finished request: start and end in ms, status, Range and path.
    log() {
      if (!fs.existsSync(accessLog)) return [];
      return fs
        .readFileSync(accessLog, 'utf8')
        .split('\n')
        .filter(Boolean)
        .map((line) => {
          const m = line.match(/^(\S+) (\S+) (\d+) "([^"]*)" (\S+)$/);
          const end = Number(m[1]) * 1000;
          return { start: end - Number(m[2]) * 1000, end, status: Number(m[3]), range: m[4], uri: m[5] };
        });
    },
    async stop() {
      if (child.exitCode === null) {
        child.kill('SIGTERM');
        await new Promise((r) => child.once('exit', r));
      }
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

export async function launchChromium() {
  const profile = tempFolder('velloscape-sw-chromium-');
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    ignoreHTTPSErrors: true,
    args: [
      '--ignore-certificate-errors',
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
  return {
    context,
    async close() {
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

function waitForDisplay(xvfb) {
  return new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error('Xvfb did not report a display')), 15000);
    xvfb.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) {
        clearTimeout(timer);
        resolve(`:${text.trim()}`);
      }
    });
    xvfb.once('exit', (code) => reject(new Error(`Xvfb ended with ${code}`)));
  });
}

// WebKitGTK's MiniBrowser driven by WebKitWebDriver, in a private Xvfb display and with its
// own data folders; `run` executes an async page function and returns its result.
export async function launchWebKit() {
  const home = tempFolder('velloscape-sw-webkit-');
  const children = [];
  const stop = async () => {
    for (const child of children.reverse()) {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill('SIGTERM');
        await new Promise((r) => child.once('exit', r));
      }
    }
    fs.rmSync(home, { recursive: true, force: true });
  };
  try {
    const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x800x24', '-nolisten', 'tcp'], {
      stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
    });
    children.push(xvfb);
    const display = await waitForDisplay(xvfb);
    const port = await freePort();
    const env = { ...process.env, DISPLAY: display, XDG_DATA_HOME: path.join(home, 'data'), XDG_CONFIG_HOME: path.join(home, 'config') };
    const driver = spawn('WebKitWebDriver', [`--port=${port}`], { env, stdio: 'ignore' });
    children.push(driver);
    await waitForPort(port);
    const call = async (method, p, body) => {
      const res = await fetch(`http://127.0.0.1:${port}${p}`, {
        method,
        headers: { 'content-type': 'application/json' },
        body: body && JSON.stringify(body),
        signal: AbortSignal.timeout(60000),
      });
      const json = await res.json();
      if (json.value && json.value.error) throw new Error(`WebDriver ${p}: ${json.value.error}: ${json.value.message}`);
      return json.value;
    };
    const session = await call('POST', '/session', {
      capabilities: {
        alwaysMatch: {
          'webkitgtk:browserOptions': { binary: '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser', args: ['--automation'] },
        },
      },
    });
    const base = `/session/${session.sessionId}`;
    return {
      goto: (url) => call('POST', `${base}/url`, { url }),
      run: (fn, arg) =>
        call('POST', `${base}/execute/async`, {
          script: `const done = arguments[arguments.length - 1];
            (${fn.toString()})(arguments[0]).then(done, (e) => done({ thrown: String(e) }));`,
          args: [arg ?? null],
        }),
      async close() {
        await call('DELETE', base).catch(() => {});
        await stop();
      },
    };
  } catch (err) {
    await stop();
    throw err;
  }
}
