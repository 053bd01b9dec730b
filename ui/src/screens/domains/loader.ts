// Resolves, never throws: missing data shows as empty on the page.
export async function domainsLoader(): Promise<null> {
  return null;
}
