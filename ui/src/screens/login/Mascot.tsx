/** A round little courier peeking over the panel's edge; one drawing per theme. */
export function Mascot({ dark }: { dark: boolean }) {
  const body = dark ? '#2a3650' : '#dceaff';
  const face = dark ? '#eef1f7' : '#ffffff';
  const ink = dark ? '#0a0c12' : '#1d2129';
  const cheek = dark ? '#ff7a8a' : '#ffb4be';
  return (
    <svg className="nv-mascot" width="112" height="72" viewBox="0 0 112 72" aria-hidden="true">
      <path d="M16 72c0-26 18-46 40-46s40 20 40 46z" fill={body} />
      <path d="M28 72c0-19 12.5-34 28-34s28 15 28 34z" fill={face} />
      <circle cx="22" cy="42" r="9" fill={body} />
      <circle cx="90" cy="42" r="9" fill={body} />
      <ellipse cx="46" cy="54" rx="3.4" ry="4.2" fill={ink} />
      <ellipse cx="66" cy="54" rx="3.4" ry="4.2" fill={ink} />
      <circle cx="47.2" cy="52.4" r="1.1" fill="#fff" />
      <circle cx="67.2" cy="52.4" r="1.1" fill="#fff" />
      <ellipse cx="39" cy="62" rx="4" ry="2.4" fill={cheek} opacity=".8" />
      <ellipse cx="73" cy="62" rx="4" ry="2.4" fill={cheek} opacity=".8" />
      <path d="M52 62q4 3.4 8 0" fill="none" stroke={ink} strokeWidth="1.8" strokeLinecap="round" />
      <path d="M56 26V14" stroke={dark ? '#3d8bff' : '#1677ff'} strokeWidth="2.4" strokeLinecap="round" />
      <circle cx="56" cy="11" r="4.5" fill={dark ? '#38c8ec' : '#2fc8ec'} />
    </svg>
  );
}
