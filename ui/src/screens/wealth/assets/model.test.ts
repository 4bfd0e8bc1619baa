import { describe, expect, it } from 'vitest';
import type { PassiveAsset } from '../../../types';
import { assetTypeLabel, totalsByType } from './model';

const asset = (asset_type: string, value_cents: number) =>
  ({ id: 1, name: 'x', asset_type, value_cents, created_at: '', updated_at: '' }) as PassiveAsset;

describe('assets by type', () => {
  it('adds the values of each type in the screen order, an unknown type counting as other', () => {
    const list = [asset('other', 5), asset('vehicle', 10), asset('real_estate', 100), asset('vehicles', 7), asset('vehicle', 1)];
    expect(totalsByType(list)).toEqual([
      { type: 'real_estate', cents: 100 },
      { type: 'vehicle', cents: 11 },
      { type: 'other', cents: 12 },
    ]);
    expect(assetTypeLabel('vehicles')).toBe('assets.typeOther');
  });
});
