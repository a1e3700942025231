// ArtPlayer for one source, in the player's box: hls.js for HLS through the
// same addresses, subtitles when given. Failures go to `onFailure` as
// { mediaError, url } (the address the page may ask why), once per cause.
import Artplayer from 'artplayer';
import Hls from 'hls.js';
import { proxiedLoader } from './proxiedLoader.js';

// A failure is explained to the user (who can try again), not retried by the
// player library behind their back: its own reconnecting kept an unplayable
// address loading, even in a player that had been put away. Stalls are the
// page's watchdog's.
Artplayer.RECONNECT_TIME_MAX = 0;

const MEDIA_ERRORS = {
  1: 'playback was aborted',
  2: 'a network error stopped the download',
  3: 'the video could not be decoded',
  4: 'the video format or its address is not supported',
};

// Answers { art, video, hls: () => the hls.js instance or null }.
export function createArtPlayer({ container, source, startAt, onFailure }) {
  const { playUrl, hlsUrl, mapUrl, subtitleUrl } = source;
  let hls = null;
  const options = {
    container,
    url: hlsUrl ?? playUrl,
    type: hlsUrl ? 'm3u8' : '',
    // The page starts playback itself (playback.js), so that it knows whether
    // the web view refused it.
    autoplay: false,
    autoSize: false,
    setting: true,
    playbackRate: true,
    aspectRatio: true,
    fullscreen: true,
    pip: true,
    // Space and "f" are the page's own (playback.js): they also work with the focus outside the player.
    hotkey: true,
    mutex: true,
    theme: '#863bff',
    customType: {
      m3u8(video, url) {
        if (!Hls.isSupported()) {
          onFailure({ mediaError: 'HLS playback is not supported in this web view', url: null });
          return;
        }
        hls = new Hls({ loader: proxiedLoader(mapUrl), startPosition: startAt > 0 ? startAt : -1 });
        hls.on(Hls.Events.ERROR, (_event, data) => {
          if (!data.fatal) return;
          const status = data.response?.code;
          onFailure({
            mediaError: `HLS ${data.details}${status ? ` (HTTP ${status})` : ''}`,
            url: data.frag?.url ? mapUrl(data.frag.url) : mapUrl(url),
          });
        });
        hls.loadSource(url);
        hls.attachMedia(video);
      },
    },
  };
  if (subtitleUrl) {
    options.subtitle = { url: subtitleUrl, type: /\.srt(\?|$)/i.test(subtitleUrl) ? 'srt' : 'vtt', encoding: 'utf-8' };
  }
  const art = new Artplayer(options);
  const video = art.video;
  video.id = 'player-video';
  // ArtPlayer's toggle (a click on the picture, its keys) asks whether the
  // video plays through this property when the element has one; its own
  // answer needs readyState > 2, which WebKitGTK does not report after a seek.
  Object.defineProperty(video, 'playing', { configurable: true, get: () => !video.paused && !video.ended });
  if (!hlsUrl && startAt > 0) {
    video.addEventListener('loadedmetadata', () => { video.currentTime = startAt; }, { once: true });
  }
  art.on('video:error', () => {
    const err = video.error;
    if (!err) return;
    onFailure({
      mediaError: `${MEDIA_ERRORS[err.code] ?? `error ${err.code}`}${err.message ? ` (${err.message})` : ''}`,
      url: playUrl ?? (hlsUrl ? mapUrl(hlsUrl) : null),
    });
  });
  return { art, video, hls: () => hls };
}
