import { NotAvailablePage } from '../../../frame/NotAvailable';

/** The savings projects. */
export const ProjectsScreen = () => <NotAvailablePage titleKey="nav.projects" />;
