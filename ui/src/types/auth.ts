// Cloud sign-in, the user profile, the avatar and the country lists.

export type AuthState =
  | { status: 'LoggedOut' }
  | { status: 'LoggedIn'; email: string; name: string | null }
  | { status: 'SessionExpired' };

/** What a sign-in is for; also the payload of `auth:callback-received`. */
export type LoginIntent = { kind: 'Login' } | { kind: 'Migrate'; source_dataset_id: string };

export type AuthorizeEntry = 'SignIn' | 'SignUp';

export type IncomeBracket = 'under_50k' | '50k_99k' | '100k_149k' | '150k_249k' | '250k_plus';

export interface UserProfile {
  schema_version: number;
  cognito_sub: string;
  first_name: string | null;
  last_name: string | null;
  birth_date: string | null;
  income_bracket: IncomeBracket | null;
  income_bracket_currency: string | null;
  country_code: string | null;
  subdivision_code: string | null;
  created_at: string;
  updated_at: string;
}

export interface UserAvatar {
  mime_type: 'image/png' | 'image/jpeg';
  image_base64: string;
  uploaded_at: string;
}

export interface Country {
  code: string;
  name_en: string;
  name_fr: string | null;
}

export interface Subdivision {
  code: string;
  name_en: string;
  name_fr: string | null;
}
