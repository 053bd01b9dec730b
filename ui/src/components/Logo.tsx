import { useId } from 'react';

/** The product mark: two linked arcs forming a passage, one gradient fill. */
export function Logo({ size = 22, className }: { size?: number; className?: string }) {
  const id = `nvlogo-${useId().replace(/:/g, '')}`;
  return (
    <svg className={className} width={size} height={size} viewBox="0 0 32 32" aria-hidden="true" style={{ flexShrink: 0 }}>
      <defs>
        <linearGradient id={id} x1="4" y1="4" x2="28" y2="28" gradientUnits="userSpaceOnUse">
          <stop offset="0.224" stopColor="#69FFFF" />
          <stop offset="1" stopColor="#0051FF" />
        </linearGradient>
      </defs>
      <path
        fill={`url(#${id})`}
        fillRule="evenodd"
        d="M16 2.5c7.5 0 13.5 6 13.5 13.5S23.5 29.5 16 29.5 2.5 23.5 2.5 16 8.5 2.5 16 2.5zM9 22.5V9.5h3.6l6.6 8.2V9.5H23v13h-3.4l-6.8-8.4v8.4z"
      />
    </svg>
  );
}
