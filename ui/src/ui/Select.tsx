import type { ComponentProps } from 'react';
import { Select as S } from 'radix-ui';
import { cx } from './cx';
import { CheckIcon, ChevronDownIcon } from './icons';

export const Select = S.Root;
export const SelectGroup = S.Group;
export const SelectValue = S.Value;

export function SelectTrigger({
  className,
  children,
  invalid,
  ...rest
}: ComponentProps<typeof S.Trigger> & { invalid?: boolean }) {
  return (
    <S.Trigger
      className={cx('ui-select-trigger', invalid && 'is-invalid', className)}
      aria-invalid={invalid || undefined}
      {...rest}
    >
      {children}
      <S.Icon className="ui-select-trigger__chevron">
        <ChevronDownIcon />
      </S.Icon>
    </S.Trigger>
  );
}

/** Opens 4px from the trigger, at least as wide as it and at most 16rem high. */
export function SelectContent({ className, children, ...rest }: ComponentProps<typeof S.Content>) {
  return (
    <S.Portal>
      <S.Content position="popper" sideOffset={4} className={cx('ui-select-content', 'ui-floating', className)} {...rest}>
        <S.Viewport className="ui-select-content__viewport">{children}</S.Viewport>
      </S.Content>
    </S.Portal>
  );
}

export function SelectItem({ className, children, ...rest }: ComponentProps<typeof S.Item>) {
  return (
    <S.Item className={cx('ui-select-item', className)} {...rest}>
      <S.ItemText>{children}</S.ItemText>
      <S.ItemIndicator className="ui-select-item__check">
        <CheckIcon size={14} />
      </S.ItemIndicator>
    </S.Item>
  );
}

export const SelectLabel = ({ className, ...rest }: ComponentProps<typeof S.Label>) => (
  <S.Label className={cx('ui-select-label', className)} {...rest} />
);
