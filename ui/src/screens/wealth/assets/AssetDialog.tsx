import { useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { notify } from '../../../notices/notify';
import { useCreateAsset, useUpdateAsset, useUpdateAssetValue } from '../../../shell/queries';
import type { AssetType, PassiveAsset } from '../../../types';
import {
  Button,
  Dialog,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogHeader,
  DialogTitle,
  Field,
  Input,
  MoneyInput,
  Select,
  SelectContent,
  SelectItem,
  SelectTrigger,
  SelectValue,
} from '../../../ui';
import { writeRefusal } from '../../../forms/refusal';
import { ASSET_TYPE_LABEL, ASSET_TYPES } from './model';

const FIELDS = ['name', 'asset_type', 'value_cents'] as const;
type FieldName = (typeof FIELDS)[number];
type Errors = Partial<Record<FieldName, string>>;

export interface AssetDialogProps {
  /** The asset to edit (rename, retype, revalue); none to add one. */
  asset: PassiveAsset | null;
  onClose: () => void;
  /** Offered while editing. */
  onDelete?: (asset: PassiveAsset) => void;
}

/** Adds an asset, or renames, retypes and revalues one. Enter saves, Escape cancels. */
export function AssetDialog({ asset, onClose, onDelete }: AssetDialogProps) {
  const { t } = useTranslation();
  const create = useCreateAsset();
  const update = useUpdateAsset();
  const revalue = useUpdateAssetValue();
  const [saved, setSaved] = useState<PassiveAsset | null>(asset);
  const [name, setName] = useState(asset?.name ?? '');
  const [type, setType] = useState<AssetType>(
    asset && (ASSET_TYPES as readonly string[]).includes(asset.asset_type) ? asset.asset_type : asset ? 'other' : 'real_estate',
  );
  const [value, setValue] = useState(asset?.value_cents ?? 0);
  const [errors, setErrors] = useState<Errors>({});
  const [busy, setBusy] = useState(false);

  const save = async () => {
    let current = saved;
    if (current === null) {
      current = await create.mutateAsync({ name, asset_type: type, value_cents: value });
      setSaved(current);
      return;
    }
    if (name !== current.name || type !== current.asset_type) {
      current = await update.mutateAsync({ id: current.id, name, asset_type: type });
      setSaved(current);
    }
    if (value !== current.value_cents) {
      current = await revalue.mutateAsync({ id: current.id, value_cents: value });
      setSaved(current);
    }
  };

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    const found: Errors = {};
    if (name.trim() === '') found.name = t('assets.nameRequired');
    if (value === 0 && (asset === null || asset.value_cents !== 0)) found.value_cents = t('assets.valueRequired');
    setErrors(found);
    if (Object.keys(found).length > 0) return;
    setBusy(true);
    save().then(
      () => {
        setBusy(false);
        notify.success(t('toast.saveSuccess'));
        onClose();
      },
      (raw: unknown) => {
        setBusy(false);
        const refusal = writeRefusal(raw, FIELDS, t('toast.saveFailed'));
        if (refusal.field) setErrors({ [refusal.field]: refusal.message });
        else notify.error(refusal.message);
      },
    );
  };

  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent>
        <form className="ui-form" onSubmit={submit} noValidate>
          <DialogHeader>
            <DialogTitle>{asset ? t('assets.editAsset') : t('assets.addAsset')}</DialogTitle>
            <DialogDescription>{asset ? t('assets.editAssetDescription') : t('assets.addAssetDescription')}</DialogDescription>
          </DialogHeader>
          <Field label={t('common.name')} required error={errors.name}>
            {({ id, describedBy, invalid }) => (
              <Input
                id={id}
                value={name}
                autoFocus={asset === null}
                placeholder={t('assets.namePlaceholder')}
                invalid={invalid}
                aria-describedby={describedBy}
                onChange={(e) => setName(e.target.value)}
              />
            )}
          </Field>
          <div className="ui-form__row">
            <Field label={t('common.type')} required error={errors.asset_type}>
              {({ id, describedBy, invalid }) => (
                <Select value={type} onValueChange={(v) => setType(v as AssetType)}>
                  <SelectTrigger id={id} invalid={invalid} aria-labelledby={`${id}-label ${id}`} aria-describedby={describedBy}>
                    <SelectValue />
                  </SelectTrigger>
                  <SelectContent>
                    {ASSET_TYPES.map((option) => (
                      <SelectItem key={option} value={option}>
                        {t(ASSET_TYPE_LABEL[option])}
                      </SelectItem>
                    ))}
                  </SelectContent>
                </Select>
              )}
            </Field>
            <Field label={t('assets.estimatedValue')} required error={errors.value_cents}>
              {({ id, describedBy, invalid }) => (
                <MoneyInput
                  id={id}
                  value={value}
                  autoFocus={asset !== null}
                  invalid={invalid}
                  aria-describedby={describedBy}
                  onChange={setValue}
                />
              )}
            </Field>
          </div>
          <p className="ui-field__hint">{t('assets.valueNote')}</p>
          <DialogFooter>
            {asset && onDelete && (
              <Button variant="ghost" className="ui-form__footer-start" onClick={() => onDelete(asset)}>
                {t('assets.deleteAsset')}
              </Button>
            )}
            <Button variant="outline" onClick={onClose}>
              {t('common.cancel')}
            </Button>
            <Button type="submit" disabled={busy}>
              {t('assets.saveAsset')}
            </Button>
          </DialogFooter>
        </form>
      </DialogContent>
    </Dialog>
  );
}
