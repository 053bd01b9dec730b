// Resolves, never throws: missing data shows as empty on the page.
export async function storeLoader(): Promise<null> {
  return null;
}
