import { Input } from 'antd';
import { Icon } from './Icon';

export interface SearchInputProps {
  placeholder: string;
  /** The accessible name. */
  label: string;
  value: string;
  onChange: (value: string) => void;
  size?: 'small';
  className?: string;
}

/** A filtering field. Enter only filters: inside a form it never submits it. */
export function SearchInput({ placeholder, label, value, onChange, size, className }: SearchInputProps) {
  return (
    <Input
      className={className}
      size={size}
      allowClear
      prefix={<Icon name="search" size={size === 'small' ? 14 : 15} />}
      placeholder={placeholder}
      aria-label={label}
      value={value}
      onChange={(e) => onChange(e.target.value)}
      onKeyDown={(e) => {
        if (e.key === 'Enter') e.preventDefault();
      }}
    />
  );
}
