import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { notify } from '../../notices/notify';
import { checkForUpdate, downloadAndInstallUpdate, restartProcess, type UpdateDescription } from '../../shell/addons';
import { Button, Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle, Meter } from '../../ui';
import { Markdown } from '../../chat/Markdown';
import './update.css';

type OfferState = 'idle' | 'available' | 'downloading' | 'ready';

/** Received bytes as a whole percentage of the total (a half goes up); 0 while the total is unknown. */
export function downloadPercent(received: number, total: number): number {
  if (!(total > 0)) return 0;
  return Math.min(100, Math.max(0, Math.round((received / total) * 100)));
}

/**
 * Asks once, when mounted, whether a newer version is published; if so offers it in a modal
 * dialog: the release notes, then "Not now" or "Update & restart", which downloads (with a progress
 * bar), installs and restarts. Mounted by the frame on every page but the picker.
 */
export function UpdateOffer() {
  const { t } = useTranslation();
  const [state, setState] = useState<OfferState>('idle');
  const [update, setUpdate] = useState<UpdateDescription | null>(null);
  const [percent, setPercent] = useState(0);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    let live = true;
    checkForUpdate().then(
      (found) => {
        if (!live || !found) return;
        setUpdate(found);
        setState('available');
      },
      (err: unknown) => {
        if (live) console.warn('Update check failed:', err);
      },
    );
    return () => {
      live = false;
      mounted.current = false;
    };
  }, []);

  const start = async () => {
    if (state !== 'available' || !update) return;
    setState('downloading');
    setPercent(0);
    let received = 0;
    let total = 0;
    try {
      await downloadAndInstallUpdate(update.rid, (e) => {
        if (!mounted.current) return;
        if (e.event === 'Started') {
          total = e.data.contentLength ?? 0;
          setPercent(0);
        } else if (e.event === 'Progress') {
          received += e.data.chunkLength;
          if (total > 0) setPercent(downloadPercent(received, total));
        } else {
          setPercent(100);
        }
      });
      if (mounted.current) setState('ready');
      await restartProcess();
    } catch (err) {
      if (mounted.current) setState('idle');
      notify.error(t('update.failed'));
      console.error('Update download failed:', err);
    }
  };

  if (state === 'idle' || !update) return null;

  const available = state === 'available';
  const title =
    state === 'ready'
      ? t('update.restarting')
      : state === 'downloading'
        ? t('update.downloading')
        : `${t('update.available')} \u2014 v${update.version}`;
  const notes = update.body?.trim() ?? '';

  return (
    <Dialog
      open
      onOpenChange={(open) => {
        // Only the offer can be dismissed; a download under way runs to its end.
        if (!open && available) setState('idle');
      }}
    >
      <DialogContent
        className="update-offer"
        showCloseButton={available}
        aria-describedby={undefined}
        onOpenAutoFocus={(e) => {
          const notNow = (e.currentTarget as HTMLElement | null)?.querySelector<HTMLElement>('[data-update-not-now]');
          if (notNow) {
            e.preventDefault();
            notNow.focus();
          }
        }}
      >
        <DialogHeader>
          <DialogTitle>{title}</DialogTitle>
        </DialogHeader>
        <section className="update-offer__notes" aria-label={t('update.available')} tabIndex={0}>
          {notes ? <Markdown text={notes} keepLineBreaks sectionHeadings /> : <p>{t('update.newVersion')}</p>}
        </section>
        {state === 'downloading' && (
          <div className="update-offer__progress">
            <Meter value={percent} label={t('update.downloading')} valueText={`${percent}%`} />
            <span className="update-offer__percent">{percent}%</span>
          </div>
        )}
        {available && (
          <DialogFooter>
            <Button variant="outline" data-update-not-now onClick={() => setState('idle')}>
              {t('update.notNow')}
            </Button>
            <Button onClick={() => void start()}>{t('update.updateRestart')}</Button>
          </DialogFooter>
        )}
      </DialogContent>
    </Dialog>
  );
}
