// The three questions offered while a conversation is empty.

import { useTranslation } from 'react-i18next';
import { Button } from '../ui';
import { previousMonthName } from './dates';

/** The texts of the starter prompts, in their order, as they are sent. */
export function useStarterTexts(createdAt: Date): string[] {
  const { t, i18n } = useTranslation();
  return [
    t('chat.starterTracking'),
    t('chat.starterVsLastMonth', { month: previousMonthName(createdAt, i18n.language) }),
    t('chat.starterWhereItGoes'),
  ];
}

export function StarterButtons({ createdAt, onPick }: { createdAt: Date; onPick(text: string): void }) {
  const texts = useStarterTexts(createdAt);
  return (
    <div className="chat-starters">
      {texts.map((text) => (
        <Button key={text} variant="outline" size="sm" className="chat-starters__button" onClick={() => onPick(text)}>
          {text}
        </Button>
      ))}
    </div>
  );
}
