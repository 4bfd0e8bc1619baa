// The passive assets' types, in the order every form and list offers them, and their label keys.

import type { AssetType } from '../types';

export const ASSET_TYPES = ['real_estate', 'vehicle', 'business', 'other'] as const satisfies readonly AssetType[];

export const ASSET_TYPE_LABEL: Record<AssetType, string> = {
  real_estate: 'assets.typeRealEstate',
  vehicle: 'assets.typeVehicle',
  business: 'assets.typeBusiness',
  other: 'assets.typeOther',
};

/** The label key of a stored type; a type this interface does not know reads as "Other". */
export const assetTypeLabel = (type: string) =>
  Object.hasOwn(ASSET_TYPE_LABEL, type) ? ASSET_TYPE_LABEL[type as AssetType] : 'assets.typeOther';
