import { createContext, useContext } from 'react';

// The session token lives in memory only: the native side forgets every token when it
// ends, so keeping it anywhere longer would only store a secret for nothing.
export const SessionContext = createContext(null);

export function useSession() {
  return useContext(SessionContext);
}
