// The user's picture, round and cropped to its box, or a silhouette while there is none. Used by
// the profile menu and the profile screen.

import { Icon, type IconProps } from '../ui/icons';
import type { UserAvatar } from '../types';

/** A user silhouette; decorative. */
export const UserIcon = ({ size = 18, ...rest }: IconProps) => (
  <Icon size={size} strokeWidth={1.8} {...rest}>
    <circle cx="12" cy="8" r="4" />
    <path d="M4 20c0-3.3 3.6-6 8-6s8 2.7 8 6" />
  </Icon>
);

/** The address of a stored picture. */
export const avatarSource = (avatar: UserAvatar) => `data:${avatar.mime_type};base64,${avatar.image_base64}`;

export function AvatarImage({
  avatar,
  size,
  alt,
  className,
}: {
  avatar: UserAvatar | null | undefined;
  size: number;
  /** The picture's accessible text; empty when something else names it. */
  alt: string;
  className?: string;
}) {
  return (
    <span
      className={`avatar-image${className ? ` ${className}` : ''}`}
      style={{ width: size, height: size }}
      data-has-avatar={avatar ? 'true' : 'false'}
    >
      {avatar ? (
        <img src={avatarSource(avatar)} alt={alt} width={size} height={size} />
      ) : (
        <UserIcon size={Math.round(size * 0.6)} aria-hidden="true" />
      )}
    </span>
  );
}
