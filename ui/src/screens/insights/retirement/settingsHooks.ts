// The retirement settings' query hooks as the screen reads them and the settings panel edits them.

import type {
  useRetirementAgeOverrideSetting,
  useRetirementEmployerPensionSetting,
  useRetirementEmployerPensionStartAgeSetting,
  useRetirementPensionSetting,
  useRetirementPensionTaxRateSetting,
} from '../../../shell/queries';

export interface RetirementSettingsHooks {
  pension: ReturnType<typeof useRetirementPensionSetting>;
  employerPension: ReturnType<typeof useRetirementEmployerPensionSetting>;
  employerPensionStartAge: ReturnType<typeof useRetirementEmployerPensionStartAgeSetting>;
  taxRate: ReturnType<typeof useRetirementPensionTaxRateSetting>;
  ageOverride: ReturnType<typeof useRetirementAgeOverrideSetting>;
}
