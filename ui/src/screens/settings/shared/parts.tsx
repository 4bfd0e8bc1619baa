import { useId, type ReactNode } from 'react';

// The row-and-group layout shared by the settings sections.

export function SectionHeading({ title, description }: { title: string; description: string }) {
  return (
    <div className="settings__section-heading">
      <h2 className="settings__section-title">{title}</h2>
      <p className="settings__section-description">{description}</p>
    </div>
  );
}

export function SettingsGroup({ title, children }: { title: string; children: ReactNode }) {
  const id = useId();
  return (
    <section className="settings__group" aria-labelledby={id}>
      <h3 id={id} className="settings__group-title">
        {title}
      </h3>
      <div className="settings__rows">{children}</div>
    </section>
  );
}

export interface SettingsRowProps {
  title: string;
  description?: string;
  /** Receives the id of the title, for a control named after it. */
  control?: (titleId: string) => ReactNode;
  /** Content that sits under the title instead of at the row's end. */
  children?: ReactNode;
}

export function SettingsRow({ title, description, control, children }: SettingsRowProps) {
  const titleId = useId();
  return (
    <div className="settings__row">
      <div className="settings__row-text">
        <div id={titleId} className="settings__row-title">
          {title}
        </div>
        {description !== undefined && <p className="settings__row-description">{description}</p>}
        {children}
      </div>
      {control && <div className="settings__row-control">{control(titleId)}</div>}
    </div>
  );
}
