import { useEffect, useState } from 'react';
import { invoke } from '../shell/transport';

export function StartPage() {
  const [version, setVersion] = useState<string | null>(null);

  useEffect(() => {
    let active = true;
    invoke<string>('plugin:app|version').then(
      (v) => {
        if (active && typeof v === 'string' && v !== '') setVersion(v);
      },
      // The version is decoration; without it the page is still usable.
      () => {},
    );
    return () => {
      active = false;
    };
  }, []);

  return (
    <main className="start">
      <img className="start__mark" src="/icon.svg" alt="" width={72} height={72} />
      <h1 className="start__title">Tavio</h1>
      {version && <p className="start__version">Version {version}</p>}
    </main>
  );
}
