import { message } from 'antd';
import type { MessageInstance } from 'antd/es/message/interface';

// The themed instance from the root's App context; the static API is the fallback
// for calls made before the root has mounted.
let instance: MessageInstance | null = null;

message.config({ top: 24, maxCount: 3 });

export function setToastInstance(m: MessageInstance | null): void {
  instance = m;
}

function api(): MessageInstance {
  return instance ?? message;
}

export const toast = {
  success: (text: string, key?: string) => void api().open({ type: 'success', content: text, key }),
  error: (text: string, key?: string) => void api().open({ type: 'error', content: text, key }),
  warning: (text: string, key?: string) => void api().open({ type: 'warning', content: text, key }),
  info: (text: string, key?: string) => void api().open({ type: 'info', content: text, key }),
};
