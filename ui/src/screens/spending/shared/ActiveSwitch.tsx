import { useId } from 'react';
import { Label, Switch } from '../../../ui';

export interface ActiveSwitchProps {
  label: string;
  checked: boolean;
  onChange: (checked: boolean) => void;
}

/** The switch of a recurring item's form that pauses or resumes it. */
export function ActiveSwitch({ label, checked, onChange }: ActiveSwitchProps) {
  const id = useId();
  return (
    <div className="ui-form__switch">
      <Label htmlFor={id}>{label}</Label>
      <Switch id={id} checked={checked} onCheckedChange={onChange} />
    </div>
  );
}
