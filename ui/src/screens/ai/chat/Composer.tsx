import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { Alert, Button, Input } from '../../../ui';
import { splitFileName } from './attachment';

export interface SelectedFile {
  path: string;
  name: string;
}

export interface ComposerProps {
  busy: boolean;
  picking: boolean;
  file: SelectedFile | null;
  /** The refusal of the last pick, else the attachment error of the last send. */
  errorKey: string | null;
  /** Goes up when a message was sent from elsewhere (a starter prompt): the field empties. */
  sendCount: number;
  onSend(text: string): void;
  onAttach(): void;
  onRemoveFile(): void;
}

const PaperclipIcon = () => (
  <svg width="16" height="16" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round" aria-hidden="true" focusable="false">
    <path d="m21 11-8.6 8.6a5 5 0 0 1-7-7l8.5-8.6a3.4 3.4 0 0 1 4.8 4.8l-8.6 8.6a1.7 1.7 0 0 1-2.4-2.4l8-8" />
  </svg>
);
const SendIcon = () => (
  <svg width="16" height="16" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round" aria-hidden="true" focusable="false">
    <path d="M12 19V5M5 12l7-7 7 7" />
  </svg>
);
const FileIcon = () => (
  <svg width="14" height="14" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round" aria-hidden="true" focusable="false">
    <path d="M14 3H6a1 1 0 0 0-1 1v16a1 1 0 0 0 1 1h12a1 1 0 0 0 1-1V8Z" />
    <path d="M14 3v5h5" />
  </svg>
);
const CrossSmall = () => (
  <svg width="12" height="12" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2.2" strokeLinecap="round" aria-hidden="true" focusable="false">
    <path d="M6 6l12 12M18 6 6 18" />
  </svg>
);

/** The message field, with the attach and send buttons and the attached file's chip. */
export function Composer({ busy, picking, file, errorKey, sendCount, onSend, onAttach, onRemoveFile }: ComposerProps) {
  const { t } = useTranslation();
  const [text, setText] = useState('');
  const input = useRef<HTMLInputElement>(null);

  useEffect(() => {
    setText('');
  }, [sendCount]);
  useEffect(() => {
    if (!busy) input.current?.focus();
  }, [busy]);

  const send = () => {
    if (busy || text.trim() === '') return;
    onSend(text);
    setText('');
  };
  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter' && !e.shiftKey && !e.nativeEvent.isComposing) {
      e.preventDefault();
      send();
    }
  };
  const name = file ? splitFileName(file.name) : null;

  return (
    <div className="chat-composer">
      {file && name && (
        <div className="chat-chip">
          <span className="chat-chip__name" title={file.name}>
            <FileIcon />
            <span className="chat-chip__stem">{name.stem}</span>
            {name.extension && <span className="chat-chip__ext">{name.extension}</span>}
          </span>
          <Button variant="ghost" size="icon-xs" aria-label={t('chat.removeAttachment')} onClick={onRemoveFile}>
            <CrossSmall />
          </Button>
        </div>
      )}
      {errorKey && (
        <Alert variant="over" className="chat-composer__error">
          {t(errorKey)}
        </Alert>
      )}
      <div className="chat-composer__row">
        <Button variant="ghost" size="icon" aria-label={t('chat.attachFile')} disabled={busy || picking} onClick={onAttach}>
          <PaperclipIcon />
        </Button>
        <Input
          ref={input}
          className="chat-composer__input"
          type="text"
          value={text}
          aria-label={t('chat.placeholder')}
          placeholder={t('chat.placeholder')}
          disabled={busy}
          onChange={(e) => setText(e.target.value)}
          onKeyDown={onKeyDown}
        />
        <Button size="icon" aria-label={t('chat.send')} disabled={busy || text.trim() === ''} onClick={send}>
          <SendIcon />
        </Button>
      </div>
    </div>
  );
}
