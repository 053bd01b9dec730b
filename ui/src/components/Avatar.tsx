import { useEffect, useState } from 'react';
import { Icon } from './Icon';

export interface AvatarProps {
  src?: string;
  size?: number;
  ring?: boolean;
}

export function Avatar({ src, size = 40, ring }: AvatarProps) {
  const [failed, setFailed] = useState(false);
  useEffect(() => setFailed(false), [src]);
  const showImage = !!src && !failed;
  return (
    <span
      className="nv-avatar"
      style={{
        width: size,
        height: size,
        boxShadow: ring ? '0 0 0 3px #fff, 0 0 0 4px var(--nv-line-2)' : undefined,
      }}
    >
      {showImage ? (
        <img src={src} alt="" onError={() => setFailed(true)} />
      ) : (
        <Icon name="user" size={Math.round(size * 0.56)} stroke={1.8} color="#fff" />
      )}
    </span>
  );
}
