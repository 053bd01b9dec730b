import { useEffect } from 'react';
import { RouterProvider } from 'react-router-dom';
import { installConsoleWiring } from '../../lib/wiring';
import { consoleRouter } from './router';

export function ConsoleWindow() {
  useEffect(() => installConsoleWiring(), []);
  return <RouterProvider router={consoleRouter()} future={{ v7_startTransition: true }} />;
}
