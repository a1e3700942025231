// A real nginx serving test files on a loopback port, and a test video made
// with ffmpeg.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import net from 'node:net';
import { freePort } from './app.mjs';

// `locations`: more nginx configuration inside the server block, such as a
// throttled location for a folder below `files`.
export async function startNginx({ locations = '' } = {}) {
  const root = mkdtempSync(path.join(os.tmpdir(), 'velloscape-e2e-nginx-'));
  const files = path.join(root, 'files');
  mkdirSync(files);
  const port = await freePort();
  writeFileSync(path.join(root, 'nginx.conf'), `
daemon off; master_process off; worker_processes 1;
pid ${root}/nginx.pid;
error_log ${root}/error.log;
events { worker_connections 256; }
http {
  access_log ${root}/access.log;
  client_body_temp_path ${root}/body; proxy_temp_path ${root}/proxy;
  fastcgi_temp_path ${root}/fastcgi; uwsgi_temp_path ${root}/uwsgi; scgi_temp_path ${root}/scgi;
  types { video/mp4 mp4; }
  default_type application/octet-stream;
  server {
    listen 127.0.0.1:${port};
    root ${files};
    location / {
      add_header Access-Control-Allow-Origin * always;
      add_header Access-Control-Expose-Headers "Content-Range, Content-Length, Accept-Ranges" always;
    }
${locations}
  }
}`);
  const child = spawn('nginx', ['-p', `${root}/`, '-c', `${root}/nginx.conf`, '-e', `${root}/error.log`], { stdio: 'ignore' });
  for (let i = 0; ; i++) {
    const up = await new Promise((resolve) => {
      const socket = net.connect(port, '127.0.0.1', () => { socket.destroy(); resolve(true); });
      socket.once('error', () => resolve(false));
    });
    if (up) break;
    if (i > 200) throw new Error('nginx did not start');
    await sleep(25);
  }
  return {
    files,
    url: (name) => `http://127.0.0.1:${port}/${name}`,
    stop: () => { child.kill(); rmSync(root, { recursive: true, force: true }); },
  };
}

// A 20-second H.264 test picture with a moov atom at the front.
export function makeVideo(folder, name = 'clip.mp4') {
  const file = path.join(folder, name);
  execFileSync('ffmpeg', ['-loglevel', 'error', '-y', '-f', 'lavfi', '-i', 'testsrc=duration=20:size=640x360:rate=25',
    '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-movflags', '+faststart', file]);
  return file;
}

// A 30-second H.264/AAC film with its index at the front, and an HLS VOD cut from
// it (4-second segments) in the folder `hls`.
export function makeFilm(folder, name = 'film.mp4') {
  const file = path.join(folder, name);
  execFileSync('ffmpeg', ['-loglevel', 'error', '-y',
    '-f', 'lavfi', '-i', 'testsrc2=duration=30:size=640x360:rate=25',
    '-f', 'lavfi', '-i', 'sine=frequency=440:duration=30',
    '-c:v', 'libx264', '-preset', 'ultrafast', '-g', '50', '-pix_fmt', 'yuv420p',
    '-c:a', 'aac', '-b:a', '96k', '-movflags', '+faststart', file]);
  return file;
}

export function makeHls(folder, film, name = 'hls') {
  const out = path.join(folder, name);
  mkdirSync(out, { recursive: true });
  execFileSync('ffmpeg', ['-loglevel', 'error', '-y', '-i', film, '-c', 'copy', '-f', 'hls', '-hls_time', '4',
    '-hls_playlist_type', 'vod', '-hls_segment_filename', path.join(out, 'segment%03d.ts'), path.join(out, 'index.m3u8')]);
  return `${name}/index.m3u8`;
}
