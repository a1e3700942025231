import { useEffect, useRef } from 'react';
import Artplayer from 'artplayer';
import Hls from 'hls.js';
import { errorText } from '../shell/index.js';
import { proxiedLoader } from './proxiedLoader.js';
import { shortcutOf } from './shortcuts.js';

// A failure is explained to the user (who can try again), not retried behind
// their back: the player's own reconnecting kept an unplayable address loading,
// even in a player that had been put away.
Artplayer.RECONNECT_TIME_MAX = 0;

const MEDIA_ERRORS = {
  1: 'playback was aborted',
  2: 'a network error stopped the download',
  3: 'the video could not be decoded',
  4: 'the video format or its address is not supported',
};

// What the player is doing, for the line beside it.
function phaseOf(video) {
  if (video.error) return 'failed';
  if (video.ended) return 'ended';
  if (video.seeking) return 'buffering';
  if (video.paused) return video.readyState >= 2 ? 'paused' : 'loading';
  return video.readyState >= 3 ? 'playing' : 'buffering';
}

// The player: ArtPlayer in a box that keeps the video's 16:9 and fits the window,
// hls.js for HLS through the same addresses. It reports its phase as it changes
// and a failure once (with the address that failed), then leaves the
// explaining to the screen.
export default function Player({ source, subtitleStyle, onPhase, onFailure }) {
  const box = useRef(null);
  useEffect(() => {
    if (!source || !box.current) return undefined;
    const { playUrl, hlsUrl, mapUrl, subtitleUrl } = source;
    let hls = null;
    let failed = false;  // also once the player is put away: a late error is not this source's news
    const fail = (failure) => {
      if (failed) return;
      failed = true;
      onFailure({ ...failure, seq: source.seq });
    };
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
      // Space and "f" are the page's own (below), so they also work with the focus outside the player.
      hotkey: true,
      mutex: true,
      theme: '#863bff',
      customType: {
        m3u8(video, url) {
          if (Hls.isSupported()) {
            hls = new Hls({ loader: proxiedLoader(mapUrl) });
            hls.on(Hls.Events.ERROR, (_event, data) => {
              if (!data.fatal) return;
              const status = data.response?.code;
              fail({
                mediaError: `HLS ${data.details}${status ? ` (HTTP ${status})` : ''}`,
                url: data.frag?.url ? mapUrl(data.frag.url) : mapUrl(url),
              });
            });
            hls.loadSource(url);
            hls.attachMedia(video);
          } else {
            fail({ mediaError: 'HLS playback is not supported in this web view', url: null });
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
      fail({ mediaError: `the player could not start: ${errorText(err)}`, url: null });
      return undefined;
    }
    const video = art.video;
    video.id = 'player-video';
    const report = () => onPhase(phaseOf(video));
    const events = ['loadstart', 'waiting', 'stalled', 'seeking', 'seeked', 'playing', 'pause', 'canplay', 'ended', 'emptied'];
    for (const name of events) video.addEventListener(name, report);
    report();
    art.on('video:error', () => {
      const err = video.error;
      if (!err) return;
      fail({
        mediaError: `${MEDIA_ERRORS[err.code] ?? `error ${err.code}`}${err.message ? ` (${err.message})` : ''}`,
        url: playUrl ?? (hlsUrl ? mapUrl(hlsUrl) : null),
      });
    });

    const onKey = (event) => {
      const target = event.target;
      const shortcut = shortcutOf(event, {
        inPlayer: !!box.current?.contains(target),
        onPage: target === document.body || target === document.documentElement,
      });
      if (!shortcut) return;
      // Taken here, before the player's own handler would toggle a second time.
      event.preventDefault();
      event.stopPropagation();
      if (shortcut === 'toggle-play') art.toggle();
      else art.fullscreen = !art.fullscreen;
    };
    window.addEventListener('keydown', onKey, true);

    if (import.meta.env.DEV) window.__velloscapePlayer = art;
    return () => {
      failed = true;
      window.removeEventListener('keydown', onKey, true);
      for (const name of events) video.removeEventListener(name, report);
      if (hls) hls.destroy();
      if (import.meta.env.DEV && window.__velloscapePlayer === art) delete window.__velloscapePlayer;
      art.destroy(false);
    };
  }, [source, onPhase, onFailure]);

  return <div className="player" id="player" ref={box} style={subtitleStyle} aria-label="Video player" role="region" />;
}
