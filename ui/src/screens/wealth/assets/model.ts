// The passive assets' types, in the order the screen offers them, and their totals.

import type { AssetType, PassiveAsset } from '../../../types';

export const ASSET_TYPES = ['real_estate', 'vehicle', 'business', 'other'] as const satisfies readonly AssetType[];

export const ASSET_TYPE_LABEL: Record<AssetType, string> = {
  real_estate: 'assets.typeRealEstate',
  vehicle: 'assets.typeVehicle',
  business: 'assets.typeBusiness',
  other: 'assets.typeOther',
};

/** The label key of a stored type; a type this interface does not know reads as "Other". */
export const assetTypeLabel = (type: string) => ASSET_TYPE_LABEL[type as AssetType] ?? 'assets.typeOther';

export interface AssetTypeTotal {
  type: AssetType;
  cents: number;
}

/** The value held in each type, in the screen's order, types without an asset left out. */
export function totalsByType(assets: readonly PassiveAsset[]): AssetTypeTotal[] {
  const known = new Set<string>(ASSET_TYPES);
  const typeOf = (a: PassiveAsset): AssetType => (known.has(a.asset_type) ? a.asset_type : 'other');
  return ASSET_TYPES.filter((type) => assets.some((a) => typeOf(a) === type)).map((type) => ({
    type,
    cents: assets.filter((a) => typeOf(a) === type).reduce((sum, a) => sum + a.value_cents, 0),
  }));
}
