// Resolves, never throws: missing data shows as empty on the page.
export async function tunnelDetailLoader(): Promise<null> {
  return null;
}
