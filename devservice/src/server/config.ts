import type { ServiceState } from "./state";
import { proxyName } from "./state";
import type { TunnelRec } from "./seed";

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
    `auth.token = ${str(t.token)}`,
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
      if (d?.type === 2) out.push(`subdomain = ${str(p.sub_domain)}`);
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
