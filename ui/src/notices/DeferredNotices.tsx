import { lazy, Suspense, useEffect, useState } from 'react';
import { whenFirstScreenIdle } from '../lib/idle';
import { onNoticeWanted } from './notify';

const Notices = lazy(() => import('./Notices').then((module) => ({ default: module.Notices })));

/**
 * The toaster, fetched at the first idle moment after the first screen is drawn, or as soon as a
 * notice is asked for, whichever comes first; a notice asked for before it arrives waits for it.
 */
export function DeferredNotices() {
  const [mounted, setMounted] = useState(false);
  useEffect(() => {
    const mount = () => setMounted(true);
    onNoticeWanted(mount);
    whenFirstScreenIdle(mount);
    return () => onNoticeWanted(null);
  }, []);
  if (!mounted) return null;
  return (
    <Suspense fallback={null}>
      <Notices />
    </Suspense>
  );
}
