import { createServer, type Server, type Socket } from "node:net";
import { randomBytes } from "node:crypto";
import { lineReader, type AgentFrame, type NodeFrame } from "../shared/protocol";
import { proxyName, type LiveSession, type ServiceState } from "./state";

function write(sock: Socket, frame: NodeFrame): void {
  if (!sock.destroyed) sock.write(JSON.stringify(frame) + "\n");
}

/**
 * The stand-in node. A tunnel counts as online while an agent holds a
 * logged-in connection for it; the connection closing takes it offline.
 */
export function nodeServer(state: ServiceState): Server {
  return createServer((sock) => {
    sock.setNoDelay(true);
    let tunnelId: number | null = null;
    let session: LiveSession | null = null;

    const drop = () => {
      if (tunnelId !== null && session && state.live.get(tunnelId) === session) state.live.delete(tunnelId);
      session = null;
    };
    sock.on("close", drop);
    sock.on("error", () => sock.destroy());

    sock.on("data", lineReader((line) => {
      let frame: AgentFrame;
      try {
        frame = JSON.parse(line);
      } catch {
        sock.destroy();
        return;
      }
      if (frame.type === "login") {
        if (session) return;
        const t = state.tunnelByToken(frame.token);
        const node = t ? state.nodeRec(t.node_id) : undefined;
        // A node that is down takes logins like a dead host would: it hangs up.
        if (node && node.status !== 1) {
          sock.destroy();
          return;
        }
        const refuse = state.scenario.refuse_login;
        let error = "";
        if (!t) error = "token in login doesn't match token from configuration";
        else if (t.status === 3) error = `tunnel is banned: ${t.banned_reason}`;
        else if (!state.hasActivePlan()) error = "plan expired";
        else if (refuse && (refuse.tunnel_id === null || refuse.tunnel_id === t.tunnel_id)) error = refuse.reason;
        if (error) {
          write(sock, { type: "login_resp", run_id: "", error });
          sock.end();
          return;
        }
        tunnelId = t!.tunnel_id;
        // A newer login takes the tunnel over from whoever held it.
        state.kick(tunnelId);
        t!.elsewhere = null;
        const runId = randomBytes(8).toString("hex");
        session = {
          runId, clientOs: frame.os || "linux", since: Date.now(), proxies: new Map(),
          close: () => sock.destroy(),
        };
        state.live.set(tunnelId, session);
        write(sock, { type: "login_resp", run_id: runId, error: "" });
        return;
      }
      if (!session || tunnelId === null) {
        sock.destroy();
        return;
      }
      if (frame.type === "new_proxy") {
        const t = state.tunnel(tunnelId);
        const pe = state.scenario.proxy_error;
        let error = "";
        if (pe && pe.name === frame.name && (pe.tunnel_id === null || pe.tunnel_id === tunnelId)) error = pe.reason;
        else if (!t?.ports.some((p) => proxyName(p) === frame.name)) error = "proxy not found in tunnel configuration";
        if (error) session.proxies.set(frame.name, false);
        const remote = frame.remote_port ? `:${frame.remote_port}` : "";
        write(sock, { type: "new_proxy_resp", name: frame.name, remote_addr: remote, error });
        return;
      }
      if (frame.type === "proxy_status") {
        session.proxies.set(frame.name, frame.ok);
      }
    }));
  });
}
