import { useEffect, useRef, useState } from 'react';
import { NavLink, Outlet, useLocation } from 'react-router';
import TitleBar from './TitleBar.jsx';
import { hasShell, SHELL_MISSING } from '../shell/index.js';
import { useSession } from '../session.js';
import { removeSplash } from '../splash.js';

const LINKS = [
  { to: '/', label: 'Connect', end: true },
  { to: '/play', label: 'Play' },
  { to: '/status', label: 'Status' },
  { to: '/update', label: 'Update' },
];

export default function Layout() {
  const { session, linkError, clearLinkError } = useSession();
  const [windowError, setWindowError] = useState('');
  const shell = hasShell();

  const location = useLocation();

  useEffect(() => {
    removeSplash();
  }, []);

  // After a screen change, move focus to the new screen's heading so that keyboard and
  // screen-reader users land on it rather than on the link they left behind.
  const first = useRef(true);
  useEffect(() => {
    if (first.current) {
      first.current = false;
      return;
    }
    document.querySelector('#main-content h1')?.focus();
  }, [location.pathname]);

  return (
    <div className="app">
      <TitleBar onError={setWindowError} />
      {!shell && (
        <div id="shell-missing" className="banner banner-warn" role="status">
          {SHELL_MISSING} Commands will fail with this message.
        </div>
      )}
      {windowError && (
        <div className="banner banner-error" role="alert">
          <span>{windowError}</span>
          <button type="button" className="btn btn-ghost btn-small" onClick={() => setWindowError('')}>Dismiss</button>
        </div>
      )}
      {linkError && (
        <div className="banner banner-error" role="alert">
          <span>{linkError}</span>
          <button type="button" className="btn btn-ghost btn-small" onClick={clearLinkError}>Dismiss</button>
        </div>
      )}
      <div className="app-body">
        <nav className="sidebar" aria-label="Main">
          <ul>
            {LINKS.map((link) => (
              <li key={link.to}>
                <NavLink to={link.to} end={link.end} id={`nav-${link.label.toLowerCase()}`} className={({ isActive }) => `nav-link${isActive ? ' active' : ''}`}>
                  {link.label}
                </NavLink>
              </li>
            ))}
          </ul>
          <div className="sidebar-session" id="session-summary" aria-live="polite">
            {session ? (
              <>
                <span className="dot dot-ok" aria-hidden="true" />
                Signed in{session.profile?.name ? ` as ${session.profile.name}` : ''}
              </>
            ) : (
              <>
                <span className="dot" aria-hidden="true" />
                Not signed in
              </>
            )}
          </div>
        </nav>
        <main className="content" id="main-content">
          <Outlet />
        </main>
      </div>
    </div>
  );
}
