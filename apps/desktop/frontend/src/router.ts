// Goes to a screen: the page's router (app.tsx) follows the address's hash.
export function go(hash: string): void {
  if (location.hash !== hash) location.hash = hash;
}
