// The two checks that run before a page is shown. Neither ever blocks a page:
// a backend that fails (or does not know the command yet) lets it through.

export interface PickerGateStatus {
  needs_picker: boolean;
}

export interface OnboardingStatus {
  needs_onboarding: boolean;
  setup_incomplete: boolean;
}

/** The backend calls the guards make; the router context carries them so tests can stand in. */
export interface GuardBackend {
  checkPickerGate(): Promise<PickerGateStatus>;
  checkOnboardingStatus(): Promise<OnboardingStatus>;
}

export const PICKER_PATH = '/picker';

/** Whether a navigation to `pathname` must go to the profile picker first. */
export async function needsPicker(backend: GuardBackend, pathname: string): Promise<boolean> {
  if (pathname === PICKER_PATH) return false;
  try {
    const status = await backend.checkPickerGate();
    return status?.needs_picker === true;
  } catch {
    return false;
  }
}

/** Whether the home page must hand over to the onboarding wizard. */
export async function needsOnboarding(backend: GuardBackend): Promise<boolean> {
  try {
    const status = await backend.checkOnboardingStatus();
    return status?.needs_onboarding === true;
  } catch {
    return false;
  }
}
