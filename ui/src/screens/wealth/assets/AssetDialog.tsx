import { useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { FormDialog } from '../../../forms/FormDialog';
import { MoneyField, PickerField, TextField } from '../../../forms/fields';
import { useWriteForm, type FieldErrors } from '../../../forms/useWriteForm';
import { useCreateAsset, useUpdateAsset, useUpdateAssetValue } from '../../../shell/queries';
import type { AssetType, PassiveAsset } from '../../../types';
import { ASSET_TYPE_LABEL, ASSET_TYPES } from './model';

const FIELDS = ['name', 'asset_type', 'value_cents'] as const;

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
  const form = useWriteForm(FIELDS, { saved: t('toast.saveSuccess'), failed: t('toast.saveFailed') }, onClose);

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
    const found: FieldErrors<(typeof FIELDS)[number]> = {};
    if (name.trim() === '') found.name = t('assets.nameRequired');
    if (value === 0 && (asset === null || asset.value_cents !== 0)) found.value_cents = t('assets.valueRequired');
    form.submitSteps(found, save);
  };

  return (
    <FormDialog
      title={asset ? t('assets.editAsset') : t('assets.addAsset')}
      description={asset ? t('assets.editAssetDescription') : t('assets.addAssetDescription')}
      saveLabel={t('assets.saveAsset')}
      busy={form.busy}
      onSubmit={submit}
      onClose={onClose}
      onDelete={asset && onDelete ? () => onDelete(asset) : undefined}
      deleteLabel={t('assets.deleteAsset')}
    >
      <TextField
        label={t('common.name')}
        value={name}
        autoFocus={asset === null}
        placeholder={t('assets.namePlaceholder')}
        error={form.errors.name}
        onChange={setName}
      />
      <div className="ui-form__row">
        <PickerField
          label={t('common.type')}
          required
          value={type}
          onChange={(v) => setType(v as AssetType)}
          error={form.errors.asset_type}
          options={ASSET_TYPES.map((option) => ({ value: option, label: t(ASSET_TYPE_LABEL[option]) }))}
        />
        <MoneyField
          label={t('assets.estimatedValue')}
          value={value}
          autoFocus={asset !== null}
          onChange={setValue}
          error={form.errors.value_cents}
        />
      </div>
      <p className="ui-field__hint">{t('assets.valueNote')}</p>
    </FormDialog>
  );
}
