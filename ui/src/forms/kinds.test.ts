import { describe, expect, it } from 'vitest';
import { accountTypeLabel } from './accounts';
import { assetTypeLabel } from './assets';

// Stored types come from the database and from the assistant's proposals: any text, including
// names every object answers to.
describe('type labels', () => {
  it.each([
    ['credit_card', 'accounts.typeCreditCard'],
    ['non_registered', 'accounts.typeNonRegistered'],
    ['margin', null],
    ['constructor', null],
    ['', null],
  ])('account type %j', (type, key) => expect(accountTypeLabel(type)).toBe(key));

  it.each([
    ['vehicle', 'assets.typeVehicle'],
    ['boat', 'assets.typeOther'],
    ['toString', 'assets.typeOther'],
  ])('asset type %j', (type, key) => expect(assetTypeLabel(type)).toBe(key));
});
