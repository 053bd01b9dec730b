// A TCP relay: listens on HOST:PORT and passes each connection on to TO_HOST:TO_PORT.
// Prints "ready PORT" once listening.
//   node relay.mjs HOST PORT TO_HOST TO_PORT
import { connect, createServer } from 'node:net';

const [host, port, toHost, toPort] = process.argv.slice(2);
const server = createServer((inbound) => {
  const outbound = connect(Number(toPort), toHost);
  inbound.pipe(outbound).pipe(inbound);
  const end = () => {
    inbound.destroy();
    outbound.destroy();
  };
  inbound.on('error', end).on('close', end);
  outbound.on('error', end).on('close', end);
});
server.listen(Number(port), host, () => console.log(`ready ${server.address().port}`));
