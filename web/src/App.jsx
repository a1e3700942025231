import { useCallback, useEffect, useMemo, useState } from 'react';
import { createBrowserRouter, RouterProvider, Navigate, useRouteError } from 'react-router';
import Layout from './components/Layout.jsx';
import ConnectScreen from './screens/ConnectScreen.jsx';
import PlayScreen from './screens/PlayScreen.jsx';
import StatusScreen from './screens/StatusScreen.jsx';
import UpdateScreen from './screens/UpdateScreen.jsx';
import { SessionContext } from './session.js';
import { commands, hasShell, listen, errorText } from './shell/index.js';
import { firstPlayLink } from './lib/deepLink.js';
import { statusSampler } from './lib/statusStore.js';
import { removeSplash } from './splash.js';

// A screen that throws while rendering shows its error instead of a blank window.
function RouteError() {
  const error = useRouteError();
  useEffect(removeSplash, []);
  return (
    <div className="screen route-error" role="alert">
      <h1 className="screen-title">Something went wrong</h1>
      <p className="error-text" id="route-error">{errorText(error)}</p>
      <a className="btn btn-secondary" href="/">Back to Connect</a>
    </div>
  );
}

const router = createBrowserRouter([
  {
    path: '/',
    element: <Layout />,
    errorElement: <RouteError />,
    children: [
      { index: true, element: <ConnectScreen /> },
      { path: 'play', element: <PlayScreen /> },
      { path: 'status', element: <StatusScreen /> },
      { path: 'update', element: <UpdateScreen /> },
      { path: '*', element: <Navigate to="/" replace /> },
    ],
  },
]);

let linkSeq = 0;

export default function App() {
  const [session, setSession] = useState(null); // { token, profile, raw }
  const [pendingLink, setPendingLink] = useState(null); // { url, seq }
  const [linkError, setLinkError] = useState('');

  const openLink = useCallback((links) => {
    const link = firstPlayLink(links);
    if (!link) return false;
    linkSeq += 1;
    setPendingLink({ url: link.url, seq: linkSeq });
    router.navigate('/play');
    return true;
  }, []);

  // The Status screen's history builds up from the start, whichever screen is shown.
  useEffect(() => {
    if (!hasShell()) return undefined;
    const sampler = statusSampler();
    sampler.start();
    return () => sampler.stop();
  }, []);

  useEffect(() => {
    if (!hasShell()) return undefined;
    let unlisten = () => {};
    let cancelled = false;
    commands
      .currentDeepLinks()
      .then((links) => openLink(links))
      .catch((err) => setLinkError(`Could not read the start-up link: ${errorText(err)}`));
    listen('deep-link://new-url', (event) => openLink(event.payload))
      .then((fn) => {
        if (cancelled) fn();
        else unlisten = fn;
      })
      .catch((err) => setLinkError(`Could not listen for links: ${errorText(err)}`));
    return () => {
      cancelled = true;
      unlisten();
    };
  }, [openLink]);

  const consumeLink = useCallback((seq) => setPendingLink((prev) => (prev && prev.seq === seq ? null : prev)), []);

  const value = useMemo(
    () => ({ session, setSession, pendingLink, consumeLink, linkError, clearLinkError: () => setLinkError('') }),
    [session, pendingLink, consumeLink, linkError],
  );

  return (
    <SessionContext.Provider value={value}>
      <RouterProvider router={router} />
    </SessionContext.Provider>
  );
}
