// The passive assets' totals by type.

import type { AssetType, PassiveAsset } from '../../../types';
import { ASSET_TYPES } from '../../../forms/assets';

export { ASSET_TYPE_LABEL, ASSET_TYPES, assetTypeLabel } from '../../../forms/assets';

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
