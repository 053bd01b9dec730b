// Wire format between the stand-in agent and the stand-in node: one JSON
// object per line in both directions over a single TCP connection.

export interface LoginFrame {
  type: "login";
  version: string;
  token: string;
  os: string;
  hostname: string;
}

export interface LoginReply {
  type: "login_resp";
  run_id: string;
  error: string; // empty on success
}

export interface NewProxyFrame {
  type: "new_proxy";
  name: string;
  proxy_type: string;
  remote_port: number;
  subdomain: string;
  custom_domains: string[];
}

export interface NewProxyReply {
  type: "new_proxy_resp";
  name: string;
  remote_addr: string;
  error: string;
}

// Sent by the agent once its local side of a proxy is up or has failed.
export interface ProxyStatusFrame {
  type: "proxy_status";
  name: string;
  ok: boolean;
  error: string;
}

export type AgentFrame = LoginFrame | NewProxyFrame | ProxyStatusFrame;
export type NodeFrame = LoginReply | NewProxyReply;

/** Splits a byte stream into JSON lines; calls back once per complete line. */
export function lineReader(onLine: (line: string) => void): (chunk: Buffer) => void {
  let pending = "";
  return (chunk) => {
    pending += chunk.toString("utf8");
    let nl: number;
    while ((nl = pending.indexOf("\n")) >= 0) {
      const line = pending.slice(0, nl).trim();
      pending = pending.slice(nl + 1);
      if (line) onLine(line);
    }
    // A peer that never sends a newline must not grow memory without bound.
    if (pending.length > 1 << 20) pending = "";
  };
}
