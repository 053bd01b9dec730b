/** A computer and a globe joined through a node by flowing lines. */
export function EmptyIllustration() {
  return (
    <svg className="nv-empty-art" width="260" height="120" viewBox="0 0 260 120" aria-hidden="true">
      <path className="nv-flow" d="M62 62 C 92 62, 100 60, 130 60" />
      <path className="nv-flow" d="M130 60 C 160 60, 168 62, 198 62" />
      {/* computer */}
      <rect x="14" y="36" width="50" height="36" rx="5" fill="var(--nv-card)" stroke="var(--nv-blue)" strokeWidth="2" />
      <rect x="20" y="42" width="38" height="24" rx="2" fill="var(--nv-blue-50)" />
      <path d="M30 82h18M39 72v10" stroke="var(--nv-blue)" strokeWidth="2" strokeLinecap="round" />
      {/* node */}
      <circle cx="130" cy="60" r="20" fill="var(--nv-blue)" />
      <circle cx="130" cy="60" r="28" fill="none" stroke="var(--nv-blue-100)" strokeWidth="2" />
      <path d="M122 54h16M122 60h16M122 66h16" stroke="#fff" strokeWidth="2" strokeLinecap="round" />
      {/* globe */}
      <circle cx="222" cy="62" r="24" fill="var(--nv-card)" stroke="var(--nv-cyan)" strokeWidth="2" />
      <ellipse cx="222" cy="62" rx="10" ry="24" fill="none" stroke="var(--nv-cyan)" strokeWidth="1.6" />
      <path d="M198 62h48M202 50h40M202 74h40" stroke="var(--nv-cyan)" strokeWidth="1.6" />
    </svg>
  );
}
