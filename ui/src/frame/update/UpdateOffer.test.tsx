import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { answerCommands, calls, installEventBus, providers, testClient } from '../../shell/queries/test-support';
import { invoke } from '../../shell/transport';
import { notify } from '../../notices/notify';
import { downloadPercent, UpdateOffer } from './UpdateOffer';
import { unansweredText } from '../../shell/unanswered';

vi.mock('../../shell/transport', () => ({ invoke: vi.fn(), listen: vi.fn() }));
vi.mock('../../notices/notify', () => ({ notify: { success: vi.fn(), error: vi.fn(), info: vi.fn() } }));

const UPDATE = {
  rid: 4,
  currentVersion: '0.3.20',
  version: '0.4.0',
  date: '2026-12-01T10:00:00Z',
  body: '\n## Faster reports\nLine one\nline two\n\n- first\n- [site](https://example.com/notes)\n- [mine](file:///etc/passwd)\n\n<img src=x onerror=alert(1)>\n\n![chart](https://example.com/c.png) ~~gone~~ ~kept~\n',
  rawJson: { version: 'v0.4.0' },
};

function renderOffer(lng: 'en' | 'fr' = 'en') {
  const Providers = providers(testClient(), lng);
  return render(<UpdateOffer />, { wrapper: Providers });
}

afterEach(() => {
  cleanup();
  vi.clearAllMocks();
  vi.restoreAllMocks();
});

describe('update offer', () => {
  it('stays silent when no newer version is published or the check fails', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    answerCommands({ 'plugin:updater|check': null });
    renderOffer();
    await waitFor(() => expect(calls('plugin:updater|check')).toHaveLength(1));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(warn).not.toHaveBeenCalled();
    cleanup();

    vi.mocked(invoke).mockRejectedValue('the update endpoint answered 500');
    renderOffer();
    await waitFor(() => expect(warn).toHaveBeenCalledWith('Update check failed:', 'the update endpoint answered 500'));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('ignores an answer that arrives after it was removed', async () => {
    const answers: ((v: unknown) => void)[] = [];
    vi.mocked(invoke).mockImplementation(() => new Promise((r) => answers.push(r)));
    const { unmount } = renderOffer();
    unmount();
    renderOffer();
    await act(async () => answers[0]!(UPDATE));
    // The second offer's own check has not answered: nothing shows.
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('names the version and draws the notes safely', async () => {
    answerCommands({ 'plugin:updater|check': UPDATE, 'plugin:opener|open_url': null });
    renderOffer();
    const dialog = await screen.findByRole('dialog', { name: 'Update available \u2014 v0.4.0' });
    const notes = screen.getByRole('region', { name: 'Update available' });
    expect(notes.tabIndex).toBe(0);
    expect(screen.getByRole('heading', { level: 3, name: 'Faster reports' })).toBeTruthy();
    expect(notes.querySelectorAll('br')).toHaveLength(1);
    // Raw HTML is text; pictures are never fetched; only web and mail links keep a target.
    expect(notes.textContent).toContain('<img src=x onerror=alert(1)>');
    expect(dialog.querySelector('img')).toBeNull();
    expect(notes.textContent).toContain('chart');
    expect(notes.querySelector('del')?.textContent).toBe('gone');
    expect(notes.textContent).toContain('~kept~');
    expect(screen.queryByRole('link', { name: 'mine' })).toBeNull();
    const link = screen.getByRole('link', { name: 'site' });
    expect(link.getAttribute('rel')).toBe('noopener noreferrer');
    fireEvent.click(link);
    expect(calls('plugin:opener|open_url')).toEqual([{ url: 'https://example.com/notes' }]);

    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Not now' }));
    fireEvent.click(screen.getByRole('button', { name: 'Not now' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  });

  it.each([
    ['absent', null],
    ['white space', ' \n\t '],
  ])('says a new version is available when the notes are %s', async (_what, body) => {
    answerCommands({ 'plugin:updater|check': { ...UPDATE, body } });
    renderOffer('fr');
    await screen.findByRole('dialog', { name: 'Mise à jour disponible \u2014 v0.4.0' });
    expect(screen.getByRole('region').textContent).toBe('Une nouvelle version est disponible.');
  });

  it('is dismissed with Escape while offered', async () => {
    answerCommands({ 'plugin:updater|check': UPDATE });
    renderOffer();
    const dialog = await screen.findByRole('dialog');
    fireEvent.keyDown(dialog, { key: 'Escape' });
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  });

  it('shows the progress, holds through Escape, installs and restarts', async () => {
    const bus = installEventBus();
    let finish!: () => void;
    answerCommands({
      'plugin:updater|check': UPDATE,
      'plugin:updater|download_and_install': () => new Promise<null>((r) => (finish = () => r(null))),
      'plugin:process|restart': () => new Promise(() => {}),
    });
    renderOffer();
    fireEvent.click(await screen.findByRole('button', { name: 'Update & restart' }));
    await screen.findByRole('dialog', { name: 'Downloading update...' });
    const [args] = calls('plugin:updater|download_and_install');
    expect(args).toMatchObject({ rid: 4 });
    const channel = args!.onEvent;
    const send = (index: number, message: unknown) =>
      act(() => bus.emit('updater:progress', { channel, index, message }));

    // A message that arrives early waits for the one before it; other channels are not ours.
    await send(1, { event: 'Progress', data: { chunkLength: 1 } });
    await send(0, { event: 'Started', data: { contentLength: 3 } });
    await act(() => bus.emit('updater:progress', { channel: -1, index: 2, message: { event: 'Finished' } }));
    const bar = screen.getByRole('progressbar', { name: 'Downloading update...' });
    expect(bar.getAttribute('aria-valuenow')).toBe('33');
    expect(bar.getAttribute('aria-valuetext')).toBe('33%');
    expect(screen.getByText('33%')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Close' })).toBeNull();

    fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' });
    expect(screen.getByRole('dialog', { name: 'Downloading update...' })).toBeTruthy();

    await send(2, { event: 'Finished' });
    expect(bar.getAttribute('aria-valuenow')).toBe('100');
    await act(async () => finish());
    await screen.findByRole('dialog', { name: 'Restarting...' });
    expect(calls('plugin:process|restart')).toHaveLength(1);
    expect(bus.unlistened).toContain('updater:progress');
  });

  // In a browser tab the restart closes the request's connection unanswered: that is the restart
  // happening, not a failure; a reason from the shell is one.
  it.each([
    ['closes the connection', unansweredText('plugin:process|restart', 'TypeError: Failed to fetch'), false],
    ['is refused', 'failed to restart: No such file or directory', true],
  ])('after the install, a restart that %s', async (_what, rejection, failed) => {
    installEventBus();
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    answerCommands({
      'plugin:updater|check': UPDATE,
      'plugin:updater|download_and_install': null,
      'plugin:process|restart': () => Promise.reject(rejection),
    });
    renderOffer();
    fireEvent.click(await screen.findByRole('button', { name: 'Update & restart' }));
    await waitFor(() => expect(calls('plugin:process|restart')).toHaveLength(1));
    if (failed) {
      await waitFor(() => expect(notify.error).toHaveBeenCalledWith('Update failed. Please try again later.'));
      expect(error).toHaveBeenCalledWith('Update download failed:', rejection);
      await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    } else {
      // Let the rejection run its course before looking.
      await act(async () => {});
      expect(screen.getByRole('dialog', { name: 'Restarting...' })).toBeTruthy();
      expect(notify.error).not.toHaveBeenCalled();
      expect(error).not.toHaveBeenCalled();
    }
  });

  it('ends a failed update with the notice and closes', async () => {
    installEventBus();
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    answerCommands({
      'plugin:updater|check': UPDATE,
      'plugin:updater|download_and_install': () => {
        throw 'the package was signed with another key';
      },
    });
    renderOffer();
    fireEvent.click(await screen.findByRole('button', { name: 'Update & restart' }));
    await waitFor(() => expect(notify.error).toHaveBeenCalledWith('Update failed. Please try again later.'));
    expect(error).toHaveBeenCalledWith('Update download failed:', 'the package was signed with another key');
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(calls('plugin:process|restart')).toHaveLength(0);
  });
});

describe('download percent', () => {
  it.each([
    [1, 3, 33],
    [1, 2, 50],
    [1, 200, 1],
    [0, 0, 0],
    [5, 0, 0],
    [3, 3, 100],
  ])('%i of %i bytes is %i%%', (received, total, percent) => {
    expect(downloadPercent(received, total)).toBe(percent);
  });
});
