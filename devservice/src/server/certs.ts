import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";

export interface CertFiles {
  ca: string;
  cert: string;
  key: string;
}

const SAN = "DNS:*.norvane.localhost,DNS:api.norvane.localhost,DNS:dash.norvane.localhost,DNS:localhost,IP:127.0.0.1";

function openssl(args: string[], cwd: string): void {
  execFileSync("openssl", args, { cwd, stdio: ["ignore", "ignore", "pipe"] });
}

function stillValid(cert: string): boolean {
  try {
    openssl(["x509", "-checkend", "86400", "-noout", "-in", cert], ".");
    return true;
  } catch {
    return false;
  }
}

/**
 * Creates the development CA and the server certificate on first use and
 * keeps them, so a CA that a browser or keyring already trusts stays valid.
 */
export function ensureCerts(dir: string): CertFiles {
  const files = { ca: join(dir, "ca.pem"), cert: join(dir, "server.pem"), key: join(dir, "server.key") };
  const caKey = join(dir, "ca.key");
  if (existsSync(files.cert) && existsSync(files.key) && existsSync(files.ca) && stillValid(files.cert)) return files;

  mkdirSync(dir, { recursive: true });
  // Built aside and moved in, so a run interrupted half-way leaves no mismatched pair.
  const work = mkdtempSync(join(dir, ".tmp-"));
  try {
    const reuseCa = existsSync(files.ca) && existsSync(caKey) && stillValid(files.ca);
    const ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"];
    if (!reuseCa) {
      openssl(["req", "-x509", ...ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "3650", "-subj", "/CN=Norvane Dev CA",
        "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"], work);
    }
    const caPem = reuseCa ? files.ca : "ca.pem";
    const caKeyPem = reuseCa ? caKey : "ca.key";
    openssl(["req", "-new", ...ec, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=*.norvane.localhost"], work);
    writeFileSync(join(work, "ext.cnf"),
      `subjectAltName=${SAN}\nbasicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n`);
    openssl(["x509", "-req", "-in", "server.csr", "-CA", caPem, "-CAkey", caKeyPem, "-CAcreateserial",
      "-out", "server.pem", "-days", "825", "-sha256", "-extfile", "ext.cnf"], work);
    if (!reuseCa) {
      renameSync(join(work, "ca.key"), caKey);
      renameSync(join(work, "ca.pem"), files.ca);
    }
    renameSync(join(work, "server.key"), files.key);
    renameSync(join(work, "server.pem"), files.cert);
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
  return files;
}
