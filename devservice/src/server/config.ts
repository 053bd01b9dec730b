import type { ServiceState } from "./state";
import { proxyName } from "./state";
import type { TunnelRec } from "./seed";
import { TUNNEL_ID_META, TUNNEL_TOKEN_META } from "./frps";

function str(s: string): string {
  return JSON.stringify(s); // a JSON string is a valid TOML basic string
}

/** The agent configuration of one tunnel, in the agent's TOML form. */
export function tunnelConfigToml(state: ServiceState, t: TunnelRec): string {
  const out: string[] = [
    `# Norvane 隧道 ${t.tunnel_id}「${t.name}」`,
    `serverAddr = ${str(state.node.addr)}`,
    `serverPort = ${state.node.port}`,
    `loginFailExit = true`,
    `auth.method = "token"`,
    // frps keys its control connection with its token, so behind a real frps the
    // token is the node's and the tunnel's own credential travels as metadata.
    ...(state.frps
      ? [
          `auth.token = ${str(state.frps.token)}`,
          `metadatas.${TUNNEL_ID_META} = ${str(String(t.tunnel_id))}`,
          `metadatas.${TUNNEL_TOKEN_META} = ${str(t.token)}`,
        ]
      : [`auth.token = ${str(t.token)}`]),
    // A node that drops silent agents wants pings, and its agents notice a loss as soon as it does.
    ...(state.frps?.heartbeatTimeout
      ? [`transport.heartbeatInterval = 1`, `transport.heartbeatTimeout = ${state.frps.heartbeatTimeout}`]
      : []),
    `log.to = "console"`,
    `log.level = "info"`,
  ];
  for (const p of t.ports) {
    out.push("", "[[proxies]]", `name = ${str(proxyName(p))}`, `type = ${str(p.protocol)}`);
    const viaPlugin = p.protocol === "https" && p.origin_protocol === "http" && p.crt_path && p.key_path;
    if (!viaPlugin) {
      out.push(`localIP = ${str(p.local_ip)}`, `localPort = ${p.local_port}`);
    }
    if (p.protocol === "tcp" || p.protocol === "udp") {
      out.push(`remotePort = ${p.remote_port}`);
    } else {
      const d = state.data.domains.find((x) => x.id === p.domain_id);
      // A real frps serves sub-domains of one domain only; the other system domains go whole.
      const subdomainHost = state.frps?.subDomainHost;
      if (d?.type === 2 && (!subdomainHost || d.domain === subdomainHost)) out.push(`subdomain = ${str(p.sub_domain)}`);
      else out.push(`customDomains = [${str(state.portDomain(p))}]`);
      if (p.http_user) out.push(`httpUser = ${str(p.http_user)}`);
      if (p.http_pass) out.push(`httpPassword = ${str(p.http_pass)}`);
    }
    if (viaPlugin) {
      out.push(
        "",
        "[proxies.plugin]",
        `type = "https2http"`,
        `localAddr = ${str(`${p.local_ip}:${p.local_port}`)}`,
        `crtPath = ${str(p.crt_path)}`,
        `keyPath = ${str(p.key_path)}`,
      );
    }
  }
  return out.join("\n") + "\n";
}
