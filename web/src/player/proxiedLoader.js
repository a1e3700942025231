import Hls from 'hls.js';

// Every playlist, key and segment request goes through the proxy, while hls.js keeps
// seeing the upstream addresses, so relative paths in a playlist resolve upstream.
export function proxiedLoader(mapUrl) {
  const Base = Hls.DefaultConfig.loader;
  return class ProxiedLoader extends Base {
    load(context, config, callbacks) {
      const upstream = context.url;
      context.url = mapUrl(upstream);
      super.load(context, config, {
        ...callbacks,
        onSuccess: (response, stats, ctx, details) => {
          context.url = upstream;
          response.url = upstream;
          callbacks.onSuccess(response, stats, ctx, details);
        },
      });
    }
  };
}
